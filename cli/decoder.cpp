#include "decoder.h"

#include <algorithm>
#include <cmath>

#include "dtmf/recognizer_core.h"
#include "stream_clock.h"

namespace dtmf2 {
namespace {

constexpr std::int64_t kWindowSamples = 4096;
// How far a tone may stop short of a window's ends with the window still deciding it.
constexpr std::int64_t kToneEdgeInWindow = kWindowSamples / 4;

// A press is timed from the windows that decided it. A window decides a key once the tone fills
// about three quarters of it (measured on generated tones at the default threshold), so the
// press began within the step before the point a quarter window into its first deciding
// window, and ended within the step after the point a quarter window before the end of its last
// one; the times are the middles of those two stretches.
struct PressTimer {
    const dtmf::RecognizerCore& core;
    const StreamClock& clock;
    std::int64_t step;

    KeyEvent Time(dtmf::SymbolCode code) const {
        const dtmf::RunSpan& run = core.ReportedRun();
        KeyEvent event;
        event.key = dtmf::SymbolToChar(code);
        event.start = clock.SecondsAt(run.firstWindow + kToneEdgeInWindow - step / 2);
        event.end = clock.SecondsAt(run.lastWindow + kWindowSamples - kToneEdgeInWindow + step / 2);
        return event;
    }
};

// Tells the clock about the block being pushed. A push appends the converted block before it
// analyses any window, so inside the hook the appended length is already final, and the press
// being reported may lie in that very block: the hook settles the block first.
class BlockLedger {
public:
    BlockLedger(const dtmf::RecognizerCore& core, StreamClock& clock) : m_core(core), m_clock(clock) {}

    void Begin(std::int64_t inputElements) {
        m_inputElements = inputElements;
        m_streamBefore = m_core.StreamLength();
        m_open = true;
    }

    void Settle() {
        if (!m_open) return;
        m_clock.AddBlock(m_inputElements, m_core.StreamLength() - m_streamBefore);
        m_open = false;
    }

private:
    const dtmf::RecognizerCore& m_core;
    StreamClock& m_clock;
    std::int64_t m_inputElements = 0;
    std::int64_t m_streamBefore = 0;
    bool m_open = false;
};

std::int64_t StepOf(const dtmf::RecognizerCore& core) { return kWindowSamples >> core.Quality(); }

}  // namespace

std::int64_t BlockElementsFor(const DecodeSettings& settings, std::int32_t rate, std::int32_t channels) {
    if (settings.blockElements > 0) return settings.blockElements;
    const auto frames = std::max<std::int64_t>(1, std::llround(settings.defaultBlockSeconds * rate));
    return frames * channels;
}

DecodeResult Decode(AudioSource& source, const DecodeSettings& settings,
                    const std::function<void(const KeyEvent&)>& onKey,
                    std::atomic<std::int64_t>* elementsDone) {
    dtmf::RecognizerCore core;
    core.SetFormatArray(source.Rate(), source.Channels());
    core.SetQuality(settings.quality);
    core.SetRecognitionThreshold(settings.threshold);

    const double elementsPerSecond = static_cast<double>(source.Rate()) * source.Channels();
    StreamClock clock(elementsPerSecond);
    const PressTimer timer{core, clock, StepOf(core)};
    BlockLedger ledger{core, clock};
    DecodeResult result;
    core.OnRecognize = [&](dtmf::SymbolCode code) {
        ledger.Settle();
        const KeyEvent event = timer.Time(code);
        result.keys.push_back(event.key);
        result.events.push_back(event);
        if (onKey) onKey(event);
    };

    const auto blockElements =
        static_cast<std::size_t>(BlockElementsFor(settings, source.Rate(), source.Channels()));
    std::vector<std::int16_t> block(blockElements);
    std::int64_t totalElements = 0;
    core.StartRecognize();
    for (;;) {
        const std::size_t count = source.Read(block.data(), block.size());
        if (count == 0) break;
        ledger.Begin(static_cast<std::int64_t>(count));
        const dtmf::PushResult pushed = core.PushBlock(block.data(), static_cast<std::int32_t>(count));
        ledger.Settle();
        if (pushed == dtmf::PushResult::TooLarge || pushed == dtmf::PushResult::OutOfMemory) {
            throw InputError("the recogniser could not take a block of " + std::to_string(count) +
                             " elements");
        }
        if (pushed == dtmf::PushResult::InvalidFormat) {
            throw InputError("the recogniser does not take " + std::to_string(source.Rate()) + " Hz with " +
                             std::to_string(source.Channels()) + " channels");
        }
        // With no key held, no later press can begin before the window the recogniser kept.
        if (core.LastSymbol() < 0) clock.ForgetBefore(core.StreamLength() - core.PendingCount());
        totalElements += static_cast<std::int64_t>(count);
        if (elementsDone != nullptr) elementsDone->fetch_add(static_cast<std::int64_t>(count));
    }
    core.StopRecognize();
    result.seconds = static_cast<double>(totalElements) / elementsPerSecond;
    return result;
}

}  // namespace dtmf2

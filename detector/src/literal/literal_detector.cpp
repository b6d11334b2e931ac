#include "literal_detector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "core_state_record.h"
#include "common/press_timer.h"

namespace dtmf::detail {

namespace {

// Analysis samples one block appends: every block is converted on its own.
std::int64_t AppendedBy(std::int64_t elements, std::int32_t rate, std::int32_t channels) {
    const std::int64_t converted = ConvertedLength(elements, rate);
    return channels == 1 ? converted : converted / 2;
}

// The analysis position of input frame `frame` (at or after block `blocksBefore`), blocks of
// `blockElements` elements: whole blocks, then a share of the block it lies in. Any position in
// that block serves, so the share need only be near.
std::int64_t AnalysisPosition(std::int64_t frame, std::int64_t blocksBefore, std::int64_t blockElements,
                              std::int32_t rate, std::int32_t channels) {
    const std::int64_t blockFrames = blockElements / channels;
    const std::int64_t appended = AppendedBy(blockElements, rate, channels);
    if (blockFrames <= 0) return blocksBefore * appended;
    const std::int64_t offset = std::max<std::int64_t>(0, frame - blocksBefore * blockFrames);
    const std::int64_t blocks = offset / blockFrames;
    const std::int64_t within = offset % blockFrames;
    return (blocksBefore + blocks) * appended + within * appended / blockFrames;
}

}  // namespace

LiteralDetector::LiteralDetector(DetectorSettings& settings) : LiteralDetector(settings, 0, 0, 0) {}

LiteralDetector::LiteralDetector(DetectorSettings& settings, std::int64_t blocksBefore,
                                 std::int64_t blockElements, std::int64_t keepFrom)
    : m_clock(blocksBefore * AppendedBy(blockElements, settings.rate, settings.channels),
              blocksBefore * blockElements),
      m_rate(settings.rate),
      m_channels(settings.channels),
      m_elementsPerSecond(static_cast<double>(settings.rate) * settings.channels),
      m_elementsPushed(blocksBefore * blockElements) {
    m_core.SetFormatArray(settings.rate, settings.channels);
    if (settings.quality != 0) m_core.SetQuality(settings.quality);
    if (settings.threshold != 0) m_core.SetRecognitionThreshold(settings.threshold);
    settings.quality = m_core.Quality();
    settings.threshold = m_core.RecognitionThreshold();
    m_core.OnRecognize = [this](SymbolCode code) { OnKey(code, m_core.ReportedRun()); };
    m_core.StartRecognizeAt(
        blocksBefore * AppendedBy(blockElements, settings.rate, settings.channels),
        AnalysisPosition(keepFrom, blocksBefore, blockElements, settings.rate, settings.channels));
}

void LiteralDetector::RecordState(StateRecord& record) {
    m_core.CaptureRunState(m_coreState);
    RecordCoreState(m_coreState, record);
    const RecognizerCore::RunState& s = m_coreState;
    // The next press starts no earlier than the run held, or else the window kept pending.
    const std::int64_t from =
        s.lastSymbol >= 0 ? s.runFirst : s.streamLength - static_cast<std::int64_t>(s.pendingBits.size());
    m_clock.Record(record, from);
    record.Add(m_elementsPushed);
}

// A push appends the converted block before it analyses any window, so inside the hook the
// appended length is already final, and the press being reported may lie in that very block:
// the hook settles the block first.
void LiteralDetector::SettleBlock() {
    if (!m_blockOpen) return;
    m_clock.AddBlock(m_blockElements, m_core.StreamLength() - m_streamBefore);
    m_blockOpen = false;
}

void LiteralDetector::OnKey(SymbolCode code, const RunSpan& run) {
    SettleBlock();
    const PressPositions positions = PositionsOfRun(run, WindowStep(m_core.Quality()));
    const double startElement = m_clock.ElementAt(positions.start);
    const double endElement = m_clock.ElementAt(positions.end);
    KeyPress press;
    press.code = code;
    press.key = SymbolToChar(code);
    press.startFrame = std::llround(startElement / m_channels);
    press.endFrame = std::llround(endElement / m_channels);
    press.startSeconds = startElement / m_elementsPerSecond;
    press.endSeconds = endElement / m_elementsPerSecond;
    if (m_completed != nullptr) m_completed->push_back(press);
}

DetectorStatus LiteralDetector::Push(const std::int16_t* samples, std::size_t count,
                                     std::vector<KeyPress>& completed) noexcept {
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return DetectorStatus::TooLarge;
    }
    if (!m_core.IsRecognizing()) return DetectorStatus::Ok;
    try {
        m_completed = &completed;
        m_blockOpen = true;
        m_blockElements = static_cast<std::int64_t>(count);
        m_streamBefore = m_core.StreamLength();
        const PushResult pushed = m_core.PushBlock(samples, static_cast<std::int32_t>(count));
        m_completed = nullptr;
        if (pushed == PushResult::TooLarge || pushed == PushResult::OutOfMemory) {
            m_blockOpen = false;
            return pushed == PushResult::TooLarge ? DetectorStatus::TooLarge : DetectorStatus::OutOfMemory;
        }
        SettleBlock();
        // With no key held, no later press can begin before the window the recogniser kept.
        if (m_core.LastSymbol() < 0) m_clock.ForgetBefore(m_core.StreamLength() - m_core.PendingCount());
        if (samples != nullptr) m_elementsPushed += static_cast<std::int64_t>(count);
        return DetectorStatus::Ok;
    } catch (const std::bad_alloc&) {
        m_completed = nullptr;
        m_blockOpen = false;
        return DetectorStatus::OutOfMemory;
    }
}

DetectorStatus LiteralDetector::Finish(std::vector<KeyPress>& completed) noexcept {
    m_completed = &completed;
    m_core.StopRecognize();
    m_completed = nullptr;
    return DetectorStatus::Ok;
}

std::int64_t LiteralDetector::FramesPushed() const noexcept { return m_elementsPushed / m_channels; }

std::int64_t LiteralDetector::MaxDelayFrames() const noexcept {
    const std::int64_t lag = ReportLagSamples(WindowStep(m_core.Quality()));
    return (lag * m_rate + kAnalysisRate - 1) / kAnalysisRate + 1;
}

}  // namespace dtmf::detail

#include "verified_detector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>

#include "press_timer.h"

namespace dtmf::detail {
namespace {

// Long blocks are taken in slices, so that the staging buffers stay small whatever the caller pushes.
constexpr std::size_t kSliceElements = 8192;
// The audio kept for checking, beyond the slice being analysed: the check span, the report delay
// and the filter's pre-roll fit well within it.
constexpr double kHistorySeconds = 5.0;
// How far the recogniser's thread may run ahead of the checks of the presses it released: far
// enough that it seldom waits for them.
constexpr double kChecksBehindSeconds = 2.0;

std::int32_t OrDefault(std::int32_t value, std::int32_t fallback) { return value != 0 ? value : fallback; }

// Windows per push: as many as keep the push that reports a run from reaching past the window
// that decides whether the run's press goes on (DecisiveWindow), at most four, which saves most
// of the per-push cost of single windows.
std::int64_t WindowsPerPush(std::int32_t quality, std::int64_t mergeGapSamples) {
    const std::int64_t step = WindowStep(std::clamp(quality, 1, 4));
    return std::clamp<std::int64_t>((kWindowSamples / 2 + mergeGapSamples) / step + 1, 1, 4);
}

// Threads the recogniser's windows are analysed ahead on, its caller's included: with three or
// more, all but the one the input stages take. With two, analysing ahead on one worker costs
// more than it gains, and the second thread checks presses.
std::int32_t RecognizerThreads(std::int32_t threads) { return threads >= 3 ? threads - 1 : 1; }

std::int64_t ToSamples(double ms) {
    return static_cast<std::int64_t>(std::llround(ms * kAnalysisRate / 1000.0));
}

std::int64_t HistoryFrames(std::int32_t rate) {
    return std::llround(kHistorySeconds * rate) + static_cast<std::int64_t>(kSliceElements);
}

// Analysis-stream position of an input frame on the conversion's grid.
std::int64_t AnalysisPosition(std::int32_t rate, std::int64_t frame) {
    const std::int64_t in = AnalysisResampler::StartGrid(rate);
    return frame / in * (kAnalysisRate / (rate / in));
}

// Beyond the history, for the gain's lookback and the recogniser's window to fill.
constexpr double kWarmUpMarginSeconds = 0.5;

}  // namespace

std::int64_t VerifiedDetector::StartGrid(const DetectorSettings& settings) noexcept {
    const std::int32_t quality = OrDefault(settings.quality, kVerifiedQuality);
    const std::int64_t step = WindowStep(std::clamp(quality, 1, 4));
    // The pacer pushes a few windows at a time, from window 0 on until a press moves the pushes:
    // a start on a push of that grid pushes as the detector from frame 0 does where no press was.
    const std::int64_t push = step * WindowsPerPush(quality, ToSamples(settings.mergeGapMs));
    const std::int64_t in = AnalysisResampler::StartGrid(settings.rate);
    const std::int64_t out = kAnalysisRate / (settings.rate / in);
    // Frames that are whole periods of the conversion and whose analysis positions are whole pushes.
    const std::int64_t windows = in * (push / std::gcd(push, out));
    return std::lcm(windows, GainStage(settings.rate, 0.0).ChunkFrames());
}

std::int64_t VerifiedDetector::WarmUpFrames(const DetectorSettings& settings) noexcept {
    return HistoryFrames(settings.rate) + std::llround(kWarmUpMarginSeconds * settings.rate);
}

VerifiedDetector::VerifiedDetector(DetectorSettings& settings, std::int64_t startFrame)
    : m_settings(settings),
      m_fold(settings.channels),
      m_gain(settings.rate, settings.maxGainDb),
      m_resampler(settings.rate, startFrame),
      m_pacer(OrDefault(settings.quality, kVerifiedQuality),
              OrDefault(settings.threshold, kVerifiedThreshold),
              WindowsPerPush(OrDefault(settings.quality, kVerifiedQuality), ToSamples(settings.mergeGapMs)),
              RecognizerThreads(settings.threads), AnalysisPosition(settings.rate, startFrame)),
      m_history(HistoryFrames(settings.rate),
                settings.threads > 1 ? std::llround(kChecksBehindSeconds * settings.rate) : 0, startFrame),
      m_check(settings, m_pacer.Step()),
      m_mergeGapSamples(ToSamples(settings.mergeGapMs)) {
    settings.quality = m_pacer.Quality();
    settings.threshold = m_pacer.Threshold();
    m_settings = settings;
    // The press checks take more time than the input stages, so a second thread goes to them.
    std::int32_t helpers = settings.threads - 1;
    if (helpers >= 2) {
        m_staging = std::make_unique<InputStaging>(m_fold, m_gain, m_resampler);
        if (m_staging->Started()) {
            --helpers;
        } else {
            m_staging.reset();
        }
    }
    if (helpers >= 1) {
        m_checks = std::make_unique<ParallelChecks>(settings, m_pacer.Step(), helpers);
        if (m_checks->Workers() == 0) m_checks.reset();
    }
}

std::int64_t VerifiedDetector::MaxDelayFrames() const noexcept {
    // A press is released once every window that could start a run merging with it is decided:
    // a run may start up to the merge gap past its end, the window that starts it ends three
    // quarters of a window later, rounded up to the next step, plus a step still being gathered,
    // the staging delay, and how far before the windows' end the press's own end may lie.
    const std::int64_t step = m_pacer.Step();
    const std::int64_t samples = m_mergeGapSamples + kWindowSamples - kWindowSamples / 4 + 2 * step;
    const std::int64_t frames = (samples * m_settings.rate + kAnalysisRate - 1) / kAnalysisRate;
    const auto shortfall = static_cast<std::int64_t>(std::ceil(kMaxEndShortfallSeconds * m_settings.rate));
    return frames + shortfall + m_gain.LatencyFrames() + 2;
}

void VerifiedDetector::RecordState(StateRecord& record) {
    // The press checks keep nothing between presses; checks still running on other threads
    // would, so a detector with threads records nothing that could ever match.
    record.Add(m_checks != nullptr || m_staging != nullptr);
    m_fold.Record(record);
    m_gain.Record(record);
    m_resampler.Record(record);
    m_pacer.Record(record);
    m_history.Record(record);
    const auto addRun = [&](const WindowRun& run) {
        record.Add(run.code);
        record.Add(run.firstWindow);
        record.Add(run.lastWindow);
        record.Add(run.longestFirst);
        record.Add(run.longestLast);
    };
    record.Add(m_held.has_value());
    if (m_held) addRun(*m_held);
    record.Add(static_cast<std::uint64_t>(m_queued.size()));
    for (const WindowRun& run : m_queued) addRun(run);
    record.Add(m_finished);
}

DetectorStatus VerifiedDetector::Push(const std::int16_t* samples, std::size_t count,
                                      std::vector<KeyPress>& completed) noexcept {
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return DetectorStatus::TooLarge;
    if (m_finished || samples == nullptr) return DetectorStatus::Ok;
    if (!m_pacer.Healthy()) return DetectorStatus::OutOfMemory;
    // A block of several slices has its input stages run ahead on their own thread.
    InputStaging* const staging = m_staging && count > kSliceElements ? m_staging.get() : nullptr;
    struct LeaveBlock {
        InputStaging* staging;
        ~LeaveBlock() {
            if (staging != nullptr) staging->End();
        }
    } leave{staging};
    if (staging != nullptr) staging->Begin(samples, count, kSliceElements);
    try {
        for (std::size_t at = 0; at < count; at += kSliceElements) {
            if (staging != nullptr) {
                staging->Take(m_mono, m_analysis);
            } else {
                m_fold.Fold(samples + at, std::min(kSliceElements, count - at), m_mono);
                m_staged.clear();
                m_gain.Process(m_mono, m_staged);
                m_analysis.clear();
                m_resampler.Process(m_staged, m_analysis);
            }
            if (m_checks) {
                m_checks->WaitForRoom(m_history.End() + static_cast<std::int64_t>(m_mono.size()),
                                      m_history.Spare());
            }
            m_history.Append(m_mono);
            Analyse(completed);
        }
        Collect(completed);
    } catch (const std::bad_alloc&) {
        CollectAfterFailure(completed);
        return DetectorStatus::OutOfMemory;
    }
    return m_pacer.Healthy() ? DetectorStatus::Ok : DetectorStatus::OutOfMemory;
}

DetectorStatus VerifiedDetector::Finish(std::vector<KeyPress>& completed) noexcept {
    if (m_finished) return DetectorStatus::Ok;
    m_finished = true;
    try {
        m_staged.clear();
        m_gain.Flush(m_staged);
        m_analysis.clear();
        m_resampler.Process(m_staged, m_analysis);
        m_resampler.Flush(m_analysis);
        Analyse(completed);
        std::vector<WindowRun> last;
        m_pacer.Finish(last);
        for (const WindowRun& run : last) TakeRun(run);
        while (m_held) Release(completed);
        Collect(completed);
    } catch (const std::bad_alloc&) {
        CollectAfterFailure(completed);
        return DetectorStatus::OutOfMemory;
    }
    return DetectorStatus::Ok;
}

void VerifiedDetector::Analyse(std::vector<KeyPress>& completed) {
    m_pacer.Process(
        m_analysis, [this] { return m_held ? DecisiveWindow(*m_held) : -1; },
        [&](std::int64_t position, SymbolCode code) { AfterPush(position, code, completed); });
}

// The last window on the grid at which a run could start and still merge with `run`: once it is
// decided, the recogniser's held code tells whether the press goes on.
std::int64_t VerifiedDetector::DecisiveWindow(const WindowRun& run) const noexcept {
    const std::int64_t step = m_pacer.Step();
    const std::int64_t end = PositionsOfRun(RunSpan{run.firstWindow, run.lastWindow, -1}, step).end;
    const std::int64_t latestStart = end + m_mergeGapSamples - (kWindowSamples / 4 - step / 2);
    return latestStart / step * step;
}

bool VerifiedDetector::Mergeable(const WindowRun& earlier, const WindowRun& later) const noexcept {
    const std::int64_t step = m_pacer.Step();
    const PressPositions first = PositionsOfRun(RunSpan{earlier.firstWindow, earlier.lastWindow, -1}, step);
    const PressPositions second = PositionsOfRun(RunSpan{later.firstWindow, later.lastWindow, -1}, step);
    return later.code == earlier.code && second.start - first.end <= m_mergeGapSamples;
}

void VerifiedDetector::TakeRun(const WindowRun& run) {
    if (!m_held) {
        m_held = run;
    } else if (Mergeable(*m_held, run)) {
        // The runs in between lay inside one press of another key: noise, not keys.
        m_held->lastWindow = run.lastWindow;
        if (run.lastWindow - run.firstWindow > m_held->longestLast - m_held->longestFirst) {
            m_held->longestFirst = run.firstWindow;
            m_held->longestLast = run.lastWindow;
        }
        m_queued.clear();
    } else {
        m_queued.push_back(run);
    }
}

void VerifiedDetector::AfterPush(std::int64_t position, SymbolCode code, std::vector<KeyPress>& completed) {
    for (const WindowRun& run : m_pacer.Runs()) TakeRun(run);
    while (m_held) {
        const std::int64_t decisive = DecisiveWindow(*m_held);
        if (position < decisive) return;
        // A run of the key holding the decisive window began in time to merge: it goes on.
        // (Pushes stop at the decisive window, so `position` is that window.)
        if (code == m_held->code) return;
        Release(completed);
    }
}

void VerifiedDetector::Release(std::vector<KeyPress>& completed) {
    const WindowRun run = *m_held;
    m_held.reset();
    std::vector<WindowRun> queued;
    queued.swap(m_queued);
    Report(run, completed);
    for (const WindowRun& later : queued) TakeRun(later);
}

void VerifiedDetector::Report(const WindowRun& run, std::vector<KeyPress>& completed) {
    if (m_checks) {
        m_checks->Submit(run, m_history.View(), m_finished);
        return;
    }
    if (const std::optional<KeyPress> press = m_check.Check(run, m_history.View(), m_finished)) {
        completed.push_back(*press);
    }
}

void VerifiedDetector::Collect(std::vector<KeyPress>& completed) {
    if (m_checks) m_checks->Collect(completed);
}

// After running out of memory: the presses released before it still come back.
void VerifiedDetector::CollectAfterFailure(std::vector<KeyPress>& completed) noexcept {
    try {
        Collect(completed);
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace dtmf::detail

#include "verified_detector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "press_timer.h"

namespace dtmf::detail {
namespace {

// Long blocks are taken in slices, so that the staging buffers stay small whatever the caller pushes.
constexpr std::size_t kSliceElements = 8192;
// A press is checked over at most its last 120 ms: long enough to tell its tones from their
// neighbours at 1.5 % offset, short enough to cost little per press.
constexpr double kMaxCheckSeconds = 0.12;
// How far beyond the edges the windows give a tone's own edges are looked for: the windows'
// edges move by up to about 20 ms when noise or a low threshold changes how much of a window a
// tone must fill.
constexpr double kEdgeSearchSeconds = 0.045;
// How far a tone's own end may lie before the end the windows give (which a low threshold moves
// later, by up to about 13 ms); what lies farther is taken to be a fade, not the end.
constexpr double kMaxEndShortfallSeconds = 0.02;
// How far inside its edges a press is checked: a key's tones may take a few milliseconds to
// rise and fall.
constexpr double kCheckInsetSeconds = 0.003;
// How far the tones' frequencies and levels may differ between the halves of a press: far above
// what noise does to a key, far below what music's glides and decays do. A frequency may move by
// 1 % or a quarter of the frequency resolution of a half, whichever is more: in noise 15 dB
// below them, the halves of 40 ms keys differ by up to a fifth of it.
constexpr double kMaxDrift = 0.01;
constexpr double kMaxDriftBins = 0.25;
constexpr double kMaxLevelChangeDb = 6.0;
// The audio kept for checking, beyond the slice being analysed: the check span, the report delay
// and the filter's pre-roll fit well within it.
constexpr double kHistorySeconds = 5.0;

std::int32_t OrDefault(std::int32_t value, std::int32_t fallback) { return value != 0 ? value : fallback; }

// Windows per push: as many as keep the push that reports a run from reaching past the window
// that decides whether the run's press goes on (DecisiveWindow), at most four, which saves most
// of the per-push cost of single windows.
std::int64_t WindowsPerPush(std::int32_t quality, std::int64_t mergeGapSamples) {
    const std::int64_t step = WindowStep(std::clamp(quality, 1, 4));
    return std::clamp<std::int64_t>((kWindowSamples / 2 + mergeGapSamples) / step + 1, 1, 4);
}

std::int64_t ToSamples(double ms) {
    return static_cast<std::int64_t>(std::llround(ms * kAnalysisRate / 1000.0));
}

}  // namespace

VerifiedDetector::VerifiedDetector(DetectorSettings& settings)
    : m_settings(settings),
      m_fold(settings.channels),
      m_gain(settings.rate, settings.maxGainDb),
      m_resampler(settings.rate),
      m_pacer(OrDefault(settings.quality, kVerifiedQuality),
              OrDefault(settings.threshold, kVerifiedThreshold),
              WindowsPerPush(OrDefault(settings.quality, kVerifiedQuality), ToSamples(settings.mergeGapMs))),
      m_history(std::llround(kHistorySeconds * settings.rate) + static_cast<std::int64_t>(kSliceElements)),
      m_verifier(settings.rate, settings.maxOffsetPercent / 100.0),
      m_edges(settings.rate),
      m_mergeGapSamples(ToSamples(settings.mergeGapMs)) {
    settings.quality = m_pacer.Quality();
    settings.threshold = m_pacer.Threshold();
    m_settings = settings;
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

DetectorStatus VerifiedDetector::Push(const std::int16_t* samples, std::size_t count,
                                      std::vector<KeyPress>& completed) noexcept {
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return DetectorStatus::TooLarge;
    if (m_finished || samples == nullptr) return DetectorStatus::Ok;
    if (!m_pacer.Healthy()) return DetectorStatus::OutOfMemory;
    try {
        for (std::size_t at = 0; at < count; at += kSliceElements) {
            const std::size_t slice = std::min(kSliceElements, count - at);
            m_fold.Fold(samples + at, slice, m_mono);
            m_history.Append(m_mono);
            m_staged.clear();
            m_gain.Process(m_mono, m_staged);
            m_analysis.clear();
            m_resampler.Process(m_staged, m_analysis);
            Analyse(completed);
        }
    } catch (const std::bad_alloc&) {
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
    } catch (const std::bad_alloc&) {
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
    KeyTones tones{};
    if (!NominalTones(run.code, tones)) return;
    const std::int64_t step = m_pacer.Step();
    const PressPositions positions = PositionsOfRun(RunSpan{run.firstWindow, run.lastWindow, -1}, step);
    const double rate = m_settings.rate;
    const double modelStart = positions.start * rate / kAnalysisRate;
    const double modelEnd = positions.end * rate / kAnalysisRate;

    // The key lasts while both of its tones are there. The windows place the edges to half a
    // step, so the tones are surely there between the windows' edges pulled in by that much.
    const double trim = static_cast<double>(step) / 2.0 * rate / kAnalysisRate;
    const auto interiorFirst = static_cast<std::int64_t>(std::ceil(modelStart + trim));
    const auto interiorEnd =
        std::max(interiorFirst + 1, static_cast<std::int64_t>(std::floor(modelEnd - trim)));
    const auto margin = static_cast<std::int64_t>(std::ceil(kEdgeSearchSeconds * rate));
    const auto searchFirst = static_cast<std::int64_t>(std::floor(modelStart)) - margin;
    const auto searchEnd = static_cast<std::int64_t>(std::ceil(modelEnd)) + margin;
    const ToneEdges row =
        m_edges.Find(m_history, tones.rowHz, searchFirst, searchEnd, interiorFirst, interiorEnd, m_finished);
    const ToneEdges column = m_edges.Find(m_history, tones.columnHz, searchFirst, searchEnd, interiorFirst,
                                          interiorEnd, m_finished);
    // A key's tones rise and fall within milliseconds; tones without both edges near the
    // windows' edges are sweeps, glides or notes that fade, not keys.
    if (!row.found || !column.found) return;
    double start =
        std::max(row.startKnown ? row.start : modelStart, column.startKnown ? column.start : modelStart);
    // Reported no later than MaxDelayFrames promises.
    double end = std::max(std::min(row.end, column.end), modelEnd - kMaxEndShortfallSeconds * rate);
    if (end <= start) return;
    const double pushed = static_cast<double>(m_history.End());
    start = std::clamp(start, 0.0, pushed);
    end = std::clamp(end, 0.0, pushed);
    if ((end - start) * 1000.0 / rate < m_settings.minDurationMs) return;

    // The check covers the press's own span, less the ramps of its edges, within its longest
    // unbroken piece, at most the last part of that.
    const double inset = kCheckInsetSeconds * rate;
    const PressPositions longest = PositionsOfRun(RunSpan{run.longestFirst, run.longestLast, -1}, step);
    const bool merged = run.longestFirst != run.firstWindow || run.longestLast != run.lastWindow;
    const double checkFrom = merged ? std::max(start, longest.start * rate / kAnalysisRate + trim) : start;
    const double checkTo = merged ? std::min(end, longest.end * rate / kAnalysisRate - trim) : end;
    const auto checkEnd = static_cast<std::int64_t>(std::floor(checkTo - inset));
    const std::int64_t checkFirst = std::max(static_cast<std::int64_t>(std::ceil(checkFrom + inset)),
                                             checkEnd - static_cast<std::int64_t>(kMaxCheckSeconds * rate));
    const ToneMeasure measure = m_verifier.Measure(m_history, checkFirst, checkEnd, tones);
    if (!measure.measured || measure.share < m_settings.minToneShare) return;
    const double maxOffset = m_settings.maxOffsetPercent / 100.0;
    if (std::fabs(measure.rowOffset) > maxOffset || std::fabs(measure.columnOffset) > maxOffset) return;
    if (std::fabs(measure.TwistDb()) > m_settings.maxTwistDb) return;
    // A key holds its frequencies and its level: its two halves must agree, where the glides
    // and decaying notes of music do not. Valid keys in noise 15 dB below them differ by at most
    // 0.3 % and 1.6 dB between halves.
    const std::int64_t middle = (checkFirst + checkEnd) / 2;
    const KeyTones measured{tones.rowHz * (1.0 + measure.rowOffset),
                            tones.columnHz * (1.0 + measure.columnOffset)};
    const double halfResolutionHz =
        rate / static_cast<double>(std::max<std::int64_t>(1, middle - checkFirst));
    const double rowDrift = std::max(kMaxDrift, kMaxDriftBins * halfResolutionHz / measured.rowHz);
    const double columnDrift = std::max(kMaxDrift, kMaxDriftBins * halfResolutionHz / measured.columnHz);
    const double search = 2.0 * std::max(rowDrift, columnDrift);
    const ToneMeasure first = m_verifier.MeasureNear(m_history, checkFirst, middle, measured, search);
    const ToneMeasure second = m_verifier.MeasureNear(m_history, middle, checkEnd, measured, search);
    if (first.measured && second.measured) {
        if (std::fabs(first.rowOffset - second.rowOffset) > rowDrift ||
            std::fabs(first.columnOffset - second.columnOffset) > columnDrift) {
            return;
        }
        if (std::fabs(first.rowLevelDb - second.rowLevelDb) > kMaxLevelChangeDb ||
            std::fabs(first.columnLevelDb - second.columnLevelDb) > kMaxLevelChangeDb) {
            return;
        }
    }

    KeyPress press;
    press.code = run.code;
    press.key = SymbolToChar(run.code);
    press.startFrame = std::llround(start);
    press.endFrame = std::llround(end);
    press.startSeconds = start / rate;
    press.endSeconds = end / rate;
    press.rowLevelDb = static_cast<float>(measure.rowLevelDb);
    press.columnLevelDb = static_cast<float>(measure.columnLevelDb);
    press.confidence = static_cast<float>(measure.share);
    completed.push_back(press);
}

}  // namespace dtmf::detail

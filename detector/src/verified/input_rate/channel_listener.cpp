#include "channel_listener.h"

#include <algorithm>
#include <cmath>

namespace dtmf::detail {
namespace {

// The audio kept for checking: a held key's start must still be there when it ends.
constexpr double kHistorySeconds = 5.0;
// Beyond the edge search, for the span the edges' envelope averages over.
constexpr double kEnvelopeSeconds = 0.01;

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// Windows without the key a run bridges. A window holds the key while the key fills about half
// of it or more, so a gap of `mergeGapMs` leaves about that many milliseconds of windows without it.
std::int64_t MaxGapWindows(double mergeGapMs, double stepMs) {
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(mergeGapMs / stepMs)));
}

}  // namespace

std::int64_t ChannelListener::StartGrid(std::int32_t rate) noexcept {
    return ToneFrames::SubBlockSamplesAt(Decimator::OutputRateFor(rate)) * Decimator::FactorFor(rate);
}

std::int64_t ChannelListener::HistoryFrames(std::int32_t rate) noexcept {
    return std::llround(kHistorySeconds * rate);
}

namespace {

DetectorSettings AtRate(DetectorSettings settings, std::int32_t rate) {
    settings.rate = rate;
    return settings;
}

// Where every key with a tone structure is to be heard (redaction), tones as far off nominal as
// the settings take: probes every 2 % out to within 1 % of the limit, where a window loses at
// most 1.6 dB of a tone between its frequencies. Elsewhere the nominal windows alone, whose
// reach the press checks' offset limit lies within.
std::vector<double> ProbeOffsetsFor(const DetectorSettings& settings) {
    constexpr double kProbeSpacing = 0.02;
    constexpr double kProbeReach = 0.01;
    std::vector<double> offsets;
    if (!settings.recallFirst) return offsets;
    const double limit = settings.maxOffsetPercent / 100.0;
    for (int k = 1; k * kProbeSpacing - kProbeReach < limit; ++k) {
        offsets.push_back(-k * kProbeSpacing);
        offsets.push_back(k * kProbeSpacing);
    }
    return offsets;
}

}  // namespace

ChannelListener::ChannelListener(const DetectorSettings& settings, std::int32_t channel,
                                 std::int64_t startFrame)
    : m_settings(settings),
      m_channel(channel),
      m_decimator(settings.rate),
      m_band(m_decimator.OutputRate(), startFrame / m_decimator.Factor()),
      m_analysisRate(m_decimator.OutputRate()),
      m_step(StartGrid(settings.rate)),
      m_tones(m_analysisRate, startFrame / m_step, ProbeOffsetsFor(settings)),
      m_rules(settings),
      m_runs(MaxGapWindows(settings.mergeGapMs,
                           1000.0 * static_cast<double>(m_tones.SubBlockSamples()) / m_analysisRate)),
      m_probeRuns(m_runs.MaxGap()),
      m_check(AtRate(settings, m_analysisRate),
              CheckedFrames{settings.rate, m_decimator.Factor(),
                            static_cast<double>(m_band.DelaySamples() * m_decimator.Factor() +
                                                m_decimator.DelayFrames())}),
      m_history(HistoryFrames(m_analysisRate), 2 * kMaxTakeFrames, startFrame / m_decimator.Factor()),
      m_checkMargin(
          static_cast<std::int64_t>(std::ceil((kEdgeSearchSeconds + kEnvelopeSeconds) * m_analysisRate))),
      m_framesTaken(startFrame),
      m_windowsDone(startFrame / m_step + static_cast<std::int64_t>(kSubBlocksPerWindow) - 1) {}

std::int64_t ChannelListener::DecisionDelayFrames() const noexcept {
    const std::int64_t factor = m_decimator.Factor();
    const std::int64_t delay = m_band.DelaySamples() * factor + m_decimator.DelayFrames();
    const std::int64_t closing = (m_runs.MaxGap() + 4) * m_step + delay;
    const std::int64_t checking = (m_checkMargin + 2) * factor + m_step + factor + delay;
    const auto shortfall = static_cast<std::int64_t>(std::ceil(kMaxEndShortfallSeconds * m_settings.rate));
    return std::max(closing, checking) + shortfall + 1;
}

std::int64_t ChannelListener::WindowReaching(std::int64_t sample) const noexcept {
    return CeilDiv(sample, m_tones.SubBlockSamples()) - 1;
}

void ChannelListener::Take(const float* frames, std::size_t count) {
    if (m_finished || count == 0) return;
    m_framesTaken += static_cast<std::int64_t>(count);
    Analyse(frames, count);
}

void ChannelListener::Analyse(const float* frames, std::size_t count) {
    m_decimated.clear();
    m_decimator.Process(frames, count, m_decimated);
    m_analysis.clear();
    m_band.Process(m_decimated.data(), m_decimated.size(), m_analysis);
    m_history.Append(m_analysis.data(), m_analysis.size());
    m_frames.clear();
    m_tones.Process(m_analysis.data(), m_analysis.size(), m_frames);
    for (const ToneFrame& frame : m_frames) {
        m_runs.Take(frame.index, m_rules.Decide(frame), m_closed);
        if (frame.probed) {
            m_probeRuns.Take(frame.index, m_rules.Decide(frame.probedAmplitude, frame.meanSquare),
                             m_probeClosed);
        }
        m_windowsDone = frame.index + 1;
    }
    TakeRuns();
    CheckReady();
}

void ChannelListener::Finish() {
    if (m_finished) return;
    // The filters hold the stream's last frames back by their delay; silence after the stream
    // brings them out, so that a key held to the end is heard to its end.
    const std::int64_t factor = m_decimator.Factor();
    const std::int64_t held = m_band.DelaySamples() * factor + m_decimator.DelayFrames() + factor;
    m_silence.assign(static_cast<std::size_t>(held), 0.0f);
    Analyse(m_silence.data(), m_silence.size());
    m_runs.Finish(m_windowsDone, m_closed);
    m_probeRuns.Finish(m_windowsDone, m_probeClosed);
    TakeRuns();
    m_finished = true;
    CheckReady();
}

void ChannelListener::TakeRuns() {
    TakeRuns(m_closed, false);
    TakeRuns(m_probeClosed, true);
}

void ChannelListener::TakeRuns(std::vector<HopRun>& closed, bool offNominal) {
    const std::int64_t n = m_tones.SubBlockSamples();
    const auto trim = static_cast<double>(n);
    for (const HopRun& run : closed) {
        // Window h spans analysis samples [(h - 3) n, (h + 1) n) and holds the key while the key
        // fills about half of it: the key's edges lie near the centres of its first and last windows.
        Pending pending;
        CandidatePress& candidate = pending.candidate;
        candidate.code = run.code;
        candidate.trim = trim;
        candidate.start = static_cast<double>((run.first - 1) * n);
        candidate.end = static_cast<double>((run.last - 1) * n);
        candidate.longestStart = static_cast<double>((run.longestFirst - 1) * n);
        candidate.longestEnd = static_cast<double>((run.longestLast - 1) * n);
        candidate.merged = run.longestFirst != run.first || run.longestLast != run.last;
        candidate.offNominal = offNominal;
        pending.searchEnd = static_cast<std::int64_t>(std::ceil(candidate.end)) + m_checkMargin;
        pending.decided = std::max(run.closed, WindowReaching(pending.searchEnd));
        m_pending.push_back(pending);
    }
    closed.clear();
}

void ChannelListener::CheckReady() {
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        Pending& pending = *it;
        const bool reached = pending.searchEnd <= m_history.End();
        if (!reached && !m_finished) {
            ++it;
            continue;
        }
        if (!reached) pending.decided = std::max(pending.decided, m_windowsDone);
        const HistoryView view = m_history.ViewUpTo(pending.searchEnd);
        if (std::optional<KeyPress> press = m_check.Check(pending.candidate, view, !reached)) {
            ClampToStream(*press);
            press->channel = m_channel;
            press->channelMask = 1u << m_channel;
            m_decided.push_back(DecidedPress{*press, pending.decided});
        }
        it = m_pending.erase(it);
    }
}

void ChannelListener::ClampToStream(KeyPress& press) const noexcept {
    // Only the silence that brought the filters' last frames out lies beyond the stream.
    if (press.endFrame <= m_framesTaken) return;
    press.endFrame = m_framesTaken;
    press.endSeconds = static_cast<double>(m_framesTaken) / m_settings.rate;
    if (press.startFrame > press.endFrame) {
        press.startFrame = press.endFrame;
        press.startSeconds = press.endSeconds;
    }
}

}  // namespace dtmf::detail

#include "press_check.h"

#include <algorithm>
#include <cmath>

namespace dtmf::detail {
namespace {

// A press is checked over at most its last 120 ms: long enough to tell its tones from their
// neighbours at 1.5 % offset, short enough to cost little per press.
constexpr double kMaxCheckSeconds = 0.12;
// How far inside its edges a press is checked: a key's tones may take a few milliseconds to
// rise and fall.
constexpr double kCheckInsetSeconds = 0.003;
// How far the tones' frequencies and levels may differ between the halves of a press: far above
// what noise does to a key, far below what music's glides and decays do. A frequency may move by
// 1 % or a quarter of the frequency resolution of a half, whichever is more: in noise 15 dB
// below them, the halves of 40 ms keys differ by up to a fifth of it.
constexpr double kMaxDrift = 0.01;
constexpr double kMaxDriftBins = 0.25;
// A low-rate codec codes each tone's pitch on its own, and one of them may wander by up to 2.5 %
// while the other holds (AMR-NB at 4.75 kbit/s moves one tone of a short press by 2.1 %); the glides
// and bends of music move both. A tone holds when it moves by less than 0.8 %.
constexpr double kMaxLoneDrift = 0.025;
constexpr double kHeldDrift = 0.008;
// It may also move them apart, each by up to 3 %, the one up and the other down, where a bend or
// a glide moves every line of a chord the same way. Halves of presses shorter than 60 ms are too
// short to tell which way their tones moved.
constexpr double kMaxCounterDrift = 0.03;
constexpr double kCounterDriftSeconds = 0.06;
// A low-rate codec's frame gains swing the level of a tone by up to ±5 dB.
constexpr double kMaxLevelChangeDb = 10.0;
constexpr double kOnsetSeconds = 0.012;
constexpr double kSettledSpanSeconds = 0.035;
// How much longer than a key's tones the windows may hear them: an echo or a codec's ringing
// adds up to about 20 ms.
constexpr double kMaxFadeSeconds = 0.05;

// The span searched for other lines in the key's band, and how strong they may be against the
// weaker tone.
constexpr double kLinesSeconds = 0.032;
constexpr double kMaxOtherLineDb = -3.0;
// A low-rate codec may code a key with a third line beside its tones that comes and goes from one
// frame to the next, at times as strong as they are. A solid press whose tones both hold for as
// long as kShortLinesSeconds passes where, in one of the parts of this length that its span
// holds, its two tones stand alone as a key's do; a chord's notes stand beside the pair all
// along, and the syllables that imitate keys this way hold their pair for less.
constexpr double kLinesPartSeconds = 0.025;
// A part resolves the band in steps of 40 Hz; searched four times as densely, a steady line
// between two steps is measured within a fraction of a dB of its level.
constexpr std::int32_t kLinesPartDensity = 4;
// Presses shorter than this, where a passing pair of notes imitates a key, must stand clearer.
constexpr double kShortLinesSeconds = 0.06;
constexpr double kMaxShortOtherLineDb = -9.0;

// Presses shorter or longer than keys mostly are, where a syllable of speech or a held chord
// imitates a key, must hold the share half way from the settings' to all of the band.
constexpr double kTypicalShortestSeconds = 0.05;
constexpr double kTypicalLongestSeconds = 0.5;

// A press as long as keys are, whose two tones rise and fall together, is a key that a codec or
// loud background has blurred rather than a syllable or a pair of notes: those that hold as little
// of the band at a pair of lines last shorter, or their lines come and go apart. Such a press may
// leave a third more of the band away from its tones than the settings allow (0.6 of the band at
// them for the default 0.7: codecs and background 10 dB under leave 0.6 to 0.7); is held to a short
// press's other-line rule only where its check spans too little to resolve the lines beside its
// tones; and may have one tone wander by up to 5 % while the other holds, as a low-rate codec's
// pitch coding does.
constexpr double kSolidShortestSeconds = 0.06;
constexpr double kSolidEdgeSeconds = 0.015;
constexpr double kSolidOtherEnergyFactor = 4.0 / 3.0;
constexpr double kSolidLinesSeconds = 0.04;
constexpr double kSolidLoneDrift = 0.05;

}  // namespace

double PressCheck::RequiredShare(double seconds, bool lenient) const noexcept {
    const double share = m_settings.minToneShare;
    if (lenient) return share;
    if (seconds >= kTypicalShortestSeconds && seconds <= kTypicalLongestSeconds) return share;
    return share + (1.0 - share) / 2.0;
}

PressCheck::PressCheck(const DetectorSettings& settings, const CheckedFrames& frames)
    : m_settings(settings),
      m_frames(frames),
      m_verifier(settings.rate, settings.maxOffsetPercent / 100.0),
      m_edges(settings.rate) {}

std::optional<KeyPress> PressCheck::Check(const CandidatePress& candidate, const HistoryView& view,
                                          bool streamEnded) {
    KeyTones tones{};
    if (!NominalTones(candidate.code, tones)) return std::nullopt;
    // Redaction's operating point keeps a press with a key's tone structure where the checks that
    // tell keys from music and speech would drop it. A press heard only off the tones' nominal
    // frequencies gets those checks all the same: speech and music hold far more such lines than
    // keys do, and an offset key is a steady pair of lines that passes them.
    const bool lenient = m_settings.recallFirst && !candidate.offNominal;
    const double rate = m_settings.rate;
    const double modelStart = candidate.start;
    const double modelEnd = candidate.end;
    const double trim = candidate.trim;
    const auto interiorFirst = static_cast<std::int64_t>(std::ceil(modelStart + trim));
    const auto interiorEnd =
        std::max(interiorFirst + 1, static_cast<std::int64_t>(std::floor(modelEnd - trim)));
    const auto margin = static_cast<std::int64_t>(std::ceil(kEdgeSearchSeconds * rate));
    const auto searchFirst = static_cast<std::int64_t>(std::floor(modelStart)) - margin;
    const auto searchEnd = static_cast<std::int64_t>(std::ceil(modelEnd)) + margin;
    ToneEdges row;
    ToneEdges column;
    m_edges.Find(view, tones, searchFirst, searchEnd, interiorFirst, interiorEnd, streamEnded, row, column);
    // A key's tones rise and fall within milliseconds; tones without both edges near the
    // windows' edges are sweeps, glides or notes that fade, not keys.
    if (!row.found || !column.found) return std::nullopt;
    double start =
        std::max(row.startKnown ? row.start : modelStart, column.startKnown ? column.start : modelStart);
    // A key's tones start and stop at once: where the windows go on hearing them long after
    // they fell below half their level, or long before they rose to it, they fade or swell, as
    // notes and bells do.
    const double toneEnd = std::min(row.end, column.end);
    const double fade = kMaxFadeSeconds * rate;
    if (!lenient &&
        (toneEnd < modelEnd - fade || (row.startKnown && column.startKnown && start > modelStart + fade))) {
        return std::nullopt;
    }
    // Reported no later than MaxDelayFrames promises.
    double end = std::max(toneEnd, modelEnd - kMaxEndShortfallSeconds * rate);
    if (end <= start) return std::nullopt;
    const double pushed = static_cast<double>(view.End());
    start = std::clamp(start, 0.0, pushed);
    end = std::clamp(end, 0.0, pushed);
    if ((end - start) * 1000.0 / rate < m_settings.minDurationMs) return std::nullopt;
    // How long both tones hold at least half their peak: where that is short, as in a burst of
    // a syllable or a note, the press must stand as clear as a short one.
    const double peakStart = std::max(row.startKnown ? row.peakStart : modelStart,
                                      column.startKnown ? column.peakStart : modelStart);
    const double heldSeconds = std::max(0.0, std::min({end, row.peakEnd, column.peakEnd}) - peakStart) / rate;
    const double edgeGap = kSolidEdgeSeconds * rate;
    const double seconds = (end - start) / rate;
    const bool solid = seconds >= kSolidShortestSeconds && seconds <= kTypicalLongestSeconds &&
                       row.startKnown && column.startKnown &&
                       std::fabs(row.start - column.start) <= edgeGap &&
                       std::fabs(row.end - column.end) <= edgeGap;

    // The checks over [checkFrom, checkTo), less the ramps of the edges, at most its last part: the
    // press's own span, or the longest unbroken piece of one that bridged gaps. The measure, where
    // every check passes.
    const double inset = kCheckInsetSeconds * rate;
    const auto checkOver = [&](double checkFrom, double checkTo, bool merged) -> std::optional<ToneMeasure> {
        const auto checkEnd = static_cast<std::int64_t>(std::floor(checkTo - inset));
        const std::int64_t checkFirst =
            std::max(static_cast<std::int64_t>(std::ceil(checkFrom + inset)),
                     checkEnd - static_cast<std::int64_t>(kMaxCheckSeconds * rate));
        ToneMeasure measure = m_verifier.Measure(view, checkFirst, checkEnd, tones);
        if (lenient && !measure.measured && merged) {
            // A codec's wobble breaks the windows' run of a press into short pieces, none long enough
            // to measure: at redaction's operating point the press is measured between its edges.
            const auto spanEnd = static_cast<std::int64_t>(std::floor(end - inset));
            const std::int64_t spanFirst =
                std::max(static_cast<std::int64_t>(std::ceil(start + inset)),
                         spanEnd - static_cast<std::int64_t>(kMaxCheckSeconds * rate));
            measure = m_verifier.Measure(view, spanFirst, spanEnd, tones);
        }
        const double requiredShare = solid && !lenient
                                         ? 1.0 - (1.0 - m_settings.minToneShare) * kSolidOtherEnergyFactor
                                         : RequiredShare(heldSeconds, lenient);
        if (!measure.measured || measure.share < requiredShare) return std::nullopt;
        const double maxOffset = m_settings.maxOffsetPercent / 100.0;
        // (At redaction's operating point the windows' own frequency rules have spoken: a segment too
        // short to measure, as between two dropouts, leaves the offset unknown, not wrong.)
        if (!m_settings.recallFirst &&
            (std::fabs(measure.rowOffset) > maxOffset || std::fabs(measure.columnOffset) > maxOffset))
            return std::nullopt;
        if (std::fabs(measure.TwistDb()) > m_settings.maxTwistDb) return std::nullopt;
        // A key holds its frequencies and its level: its two halves must agree, where the glides
        // and decaying notes of music do not. Valid keys in noise 15 dB below them differ by at most
        // 0.3 % and 1.6 dB between halves.
        // A codec takes the first milliseconds of a press to settle on its tones: the halves of a
        // long enough press are compared after them. (Shorter halves would blur the frequencies.)
        const std::int64_t span = checkEnd - checkFirst;
        const std::int64_t halvesFirst =
            checkFirst + (span >= static_cast<std::int64_t>(kSettledSpanSeconds * rate)
                              ? std::min(static_cast<std::int64_t>(kOnsetSeconds * rate), span / 4)
                              : 0);
        const std::int64_t middle = (halvesFirst + checkEnd) / 2;
        const KeyTones measured{tones.rowHz * (1.0 + measure.rowOffset),
                                tones.columnHz * (1.0 + measure.columnOffset)};
        const double halfResolutionHz =
            rate / static_cast<double>(std::max<std::int64_t>(1, middle - halvesFirst));
        const double rowDrift = std::max(kMaxDrift, kMaxDriftBins * halfResolutionHz / measured.rowHz);
        const double columnDrift = std::max(kMaxDrift, kMaxDriftBins * halfResolutionHz / measured.columnHz);
        const double search = 2.0 * std::max(rowDrift, columnDrift);
        const ToneMeasure first =
            lenient ? ToneMeasure{} : m_verifier.MeasureNear(view, halvesFirst, middle, measured, search);
        const ToneMeasure second =
            lenient ? ToneMeasure{} : m_verifier.MeasureNear(view, middle, checkEnd, measured, search);
        if (first.measured && second.measured) {
            const double rowMoved = std::fabs(first.rowOffset - second.rowOffset);
            const double columnMoved = std::fabs(first.columnOffset - second.columnOffset);
            const bool bothHold = rowMoved <= rowDrift && columnMoved <= columnDrift;
            const double loneDrift = solid ? kSolidLoneDrift : kMaxLoneDrift;
            const bool oneWanders =
                (rowMoved <= kHeldDrift && columnMoved <= std::max(loneDrift, columnDrift)) ||
                (columnMoved <= kHeldDrift && rowMoved <= std::max(loneDrift, rowDrift));
            const bool movedApart =
                (end - start) / rate >= kCounterDriftSeconds &&
                (first.rowOffset - second.rowOffset) * (first.columnOffset - second.columnOffset) < 0.0 &&
                rowMoved <= std::max(kMaxCounterDrift, rowDrift) &&
                columnMoved <= std::max(kMaxCounterDrift, columnDrift);
            if (!bothHold && !oneWanders && !movedApart) return std::nullopt;
            if (std::fabs(first.rowLevelDb - second.rowLevelDb) > kMaxLevelChangeDb ||
                std::fabs(first.columnLevelDb - second.columnLevelDb) > kMaxLevelChangeDb) {
                return std::nullopt;
            }
        }

        // A key is two lines alone in its band; the harmonics of a note or a voice come with others
        // between and beside them, as strong as they are.
        const std::int64_t linesSpan =
            std::min<std::int64_t>(checkEnd - halvesFirst, static_cast<std::int64_t>(kLinesSeconds * rate));
        const std::int64_t linesFirst = (halvesFirst + checkEnd - linesSpan) / 2;
        const bool resolved = solid && span >= static_cast<std::int64_t>(kSolidLinesSeconds * rate);
        const double maxOtherLineDb =
            heldSeconds < kShortLinesSeconds && !resolved ? kMaxShortOtherLineDb : kMaxOtherLineDb;
        if (!lenient &&
            m_verifier.OtherLineDb(view, linesFirst, linesFirst + linesSpan, measured) > maxOtherLineDb) {
            const auto part = static_cast<std::int64_t>(kLinesPartSeconds * rate);
            bool alone = false;
            if (resolved && heldSeconds >= kShortLinesSeconds && part > 0) {
                for (std::int64_t from = halvesFirst; !alone && from + part <= checkEnd; from += part)
                    alone = m_verifier.OtherLineDb(view, from, from + part, measured, kLinesPartDensity) <=
                            kMaxOtherLineDb;
            }
            if (!alone) return std::nullopt;
        }
        return measure;
    };

    const bool merged = candidate.merged;
    std::optional<ToneMeasure> measure = merged ? checkOver(std::max(start, candidate.longestStart + trim),
                                                            std::min(end, candidate.longestEnd - trim), true)
                                                : checkOver(start, end, false);
    // A codec's dropouts may leave a merged press's longest piece too short to place its tones or
    // to compare its halves; a solid press is checked over its whole span as well.
    if (!measure && merged && solid && !lenient) measure = checkOver(start, end, false);
    if (!measure) return std::nullopt;

    const double inputStart = std::max(0.0, m_frames.ToInput(start));
    const double inputEnd = std::max(inputStart, m_frames.ToInput(end));

    KeyPress press;
    press.code = candidate.code;
    press.key = SymbolToChar(candidate.code);
    press.startFrame = std::llround(inputStart);
    press.endFrame = std::llround(inputEnd);
    press.startSeconds = inputStart / m_frames.inputRate;
    press.endSeconds = inputEnd / m_frames.inputRate;
    press.rowLevelDb = static_cast<float>(measure->rowLevelDb);
    press.columnLevelDb = static_cast<float>(measure->columnLevelDb);
    press.confidence = static_cast<float>(measure->share);
    return press;
}

}  // namespace dtmf::detail

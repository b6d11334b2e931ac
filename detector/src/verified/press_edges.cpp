#include "press_edges.h"

#include <algorithm>
#include <cmath>

#include "dtmf/math_constants.h"
#include "dtmf/simd_targets.h"

namespace dtmf::detail {
namespace {

// The envelope averages the tone's baseband over 1 / 73 Hz: its first null then falls on the
// nearest other tone of the same group (697 and 770 Hz), so a neighbour key sharing the other
// tone does not hold the envelope up. An edge is where the average is half the plateau, which
// for a moving average is the edge itself.
constexpr double kAverageSeconds = 1.0 / 73.0;

// Phasors cached per frequency, at most this many frames of each: beyond it the rotation goes on
// from the last cached one.
constexpr std::size_t kMaxPhasorFrames = 1 << 14;

// Interiors shorter than this are mostly the ramps of the envelope's average: their plateau is
// their peak.
constexpr double kMedianPlateauSeconds = 0.04;

}  // namespace

EdgeFinder::Turn EdgeFinder::TurnOf(double hz) const noexcept {
    const double w = 2.0 * kPi * hz / m_rate;
    return Turn{std::cos(w), -std::sin(w)};
}

// The phasor of frame i + 1 from that of frame i.
void EdgeFinder::Rotate(const Turn& turn, std::size_t i, double& c, double& sn) noexcept {
    const double nextC = c * turn.cos - sn * turn.sin;
    sn = sn * turn.cos + c * turn.sin;
    c = nextC;
    // Keep the phasor on the unit circle over long spans.
    if ((i & 1023) == 1023) {
        const double norm = std::sqrt(c * c + sn * sn);
        c /= norm;
        sn /= norm;
    }
}

const std::vector<double>& EdgeFinder::PhasorOf(double hz, std::size_t frames) {
    auto found = std::find_if(m_phasors.begin(), m_phasors.end(),
                              [hz](const CachedPhasor& cached) { return cached.hz == hz; });
    if (found == m_phasors.end()) {
        // The rotation starts at 1 on the first frame of every span.
        found = m_phasors.insert(m_phasors.end(), CachedPhasor{hz, {1.0, 0.0}});
    }
    std::vector<double>& phasor = found->values;
    // Frames [0, frames] held: the last is where a longer span goes on.
    std::size_t have = phasor.size() / 2 - 1;
    if (have < frames) {
        const Turn turn = TurnOf(hz);
        double c = phasor[2 * have];
        double sn = phasor[2 * have + 1];
        phasor.reserve(2 * (frames + 1));
        for (; have < frames; ++have) {
            Rotate(turn, have, c, sn);
            phasor.push_back(c);
            phasor.push_back(sn);
        }
    }
    return phasor;
}

EdgeFinder::EdgeFinder(std::int32_t rate)
    : m_rate(rate), m_half(std::max<std::int64_t>(1, std::llround(kAverageSeconds * rate / 2.0))) {}

void EdgeFinder::Find(const HistoryView& history, const KeyTones& tones, std::int64_t searchFirst,
                      std::int64_t searchEnd, std::int64_t interiorFirst, std::int64_t interiorEnd,
                      bool streamEnded, ToneEdges& row, ToneEdges& column) {
    row = ToneEdges{};
    column = ToneEdges{};
    Span span;
    // A press that began before the oldest audio kept has an edge this cannot see.
    span.startForgotten = history.Begin() > 0 && searchFirst < history.Begin() + m_half;
    span.searchFirst = std::max(searchFirst, history.Begin() + m_half);
    span.searchEnd = std::min(searchEnd, history.End() - m_half);
    span.interiorFirst = std::max(interiorFirst, span.searchFirst);
    span.interiorEnd = std::min(interiorEnd, span.searchEnd);
    span.historyEnd = history.End();
    span.streamEnded = streamEnded;
    if (span.interiorEnd <= span.interiorFirst) return;

    // Baseband of each tone, summed over a sliding span centred on each frame of the search range.
    const std::int64_t from = span.searchFirst - m_half;
    const std::int64_t to = span.searchEnd + m_half;
    history.Copy(from, to, m_frames);
    const auto count = static_cast<std::size_t>(to - from);
    const std::size_t cached = std::min(count, kMaxPhasorFrames);
    // (The second look-up may move the first's entry, never its values.)
    const double* const rowPhasor = PhasorOf(tones.rowHz, cached).data();
    const double* const columnPhasor = PhasorOf(tones.columnHz, cached).data();
    // Running sums of the baseband, so that each span's sum is a difference of two: per frame
    // the row's real and imaginary parts, then the column's.
    m_sums.resize(4 * (count + 1));
    double* const sums = m_sums.data();
    const float* const frames = m_frames.data();
    std::fill(sums, sums + 4, 0.0);
    std::size_t i = 0;
#if DTMF_HAVE_SSE2
    // Both parts of a tone in one vector, each through the plain loop's operations.
    __m128d rowSum = _mm_setzero_pd();
    __m128d columnSum = _mm_setzero_pd();
    for (; i < cached; ++i) {
        const __m128d x = _mm_set1_pd(static_cast<double>(frames[i]));
        rowSum = _mm_add_pd(rowSum, _mm_mul_pd(x, _mm_loadu_pd(rowPhasor + 2 * i)));
        columnSum = _mm_add_pd(columnSum, _mm_mul_pd(x, _mm_loadu_pd(columnPhasor + 2 * i)));
        _mm_storeu_pd(sums + 4 * (i + 1), rowSum);
        _mm_storeu_pd(sums + 4 * (i + 1) + 2, columnSum);
    }
#endif
    double sum[4] = {sums[4 * i], sums[4 * i + 1], sums[4 * i + 2], sums[4 * i + 3]};
    for (; i < cached; ++i) {
        const double x = frames[i];
        sum[0] = sum[0] + x * rowPhasor[2 * i];
        sum[1] = sum[1] + x * rowPhasor[2 * i + 1];
        sum[2] = sum[2] + x * columnPhasor[2 * i];
        sum[3] = sum[3] + x * columnPhasor[2 * i + 1];
        std::copy(sum, sum + 4, sums + 4 * (i + 1));
    }
    if (cached < count) {
        double phasor[4] = {rowPhasor[2 * cached], rowPhasor[2 * cached + 1], columnPhasor[2 * cached],
                            columnPhasor[2 * cached + 1]};
        const Turn rowTurn = TurnOf(tones.rowHz);
        const Turn columnTurn = TurnOf(tones.columnHz);
        for (; i < count; ++i) {
            const double x = frames[i];
            for (int part = 0; part < 4; ++part) sum[part] = sum[part] + x * phasor[part];
            std::copy(sum, sum + 4, sums + 4 * (i + 1));
            Rotate(rowTurn, i, phasor[0], phasor[1]);
            Rotate(columnTurn, i, phasor[2], phasor[3]);
        }
    }
    row = EdgesOf(span, 0);
    column = EdgesOf(span, 2);
}

ToneEdges EdgeFinder::EdgesOf(const Span& range, std::size_t part) const {
    ToneEdges edges;
    const std::int64_t searchFirst = range.searchFirst;
    const std::int64_t searchEnd = range.searchEnd;
    const std::int64_t interiorFirst = range.interiorFirst;
    const std::int64_t interiorEnd = range.interiorEnd;
    const auto span = static_cast<std::size_t>(2 * m_half + 1);
    const double* const sums = m_sums.data() + part;
    // The envelope is the span's magnitude; only the few frames the search looks at need their
    // square root. The peak is the root of the largest square, as the root is monotonic.
    const auto squared = [&](std::int64_t frame) {
        const auto i = static_cast<std::size_t>(frame - searchFirst);
        const double re = sums[4 * (i + span)] - sums[4 * i];
        const double im = sums[4 * (i + span) + 1] - sums[4 * i + 1];
        return re * re + im * im;
    };
    const auto at = [&](std::int64_t frame) { return std::sqrt(squared(frame)); };
    m_levels.clear();
    for (std::int64_t f = interiorFirst; f < interiorEnd; ++f) m_levels.push_back(squared(f));
    const double largest = *std::max_element(m_levels.begin(), m_levels.end());
    double plateau = largest;
    if (static_cast<double>(m_levels.size()) >= kMedianPlateauSeconds * m_rate) {
        const auto middle = m_levels.begin() + static_cast<std::ptrdiff_t>((m_levels.size() - 1) / 2);
        std::nth_element(m_levels.begin(), middle, m_levels.end());
        plateau = *middle;
    }
    const double half = std::sqrt(plateau) / 2.0;
    if (half <= 0.0) return edges;
    // From the outermost frames of the interior that reach `level`, outwards to the first frame
    // below it.
    const auto outermost = [&](double level, std::int64_t& s, std::int64_t& e) {
        s = interiorFirst;
        while (at(s) < level) ++s;
        e = interiorEnd - 1;
        while (at(e) < level) --e;
        while (s > searchFirst && at(s - 1) >= level) --s;
        while (e < searchEnd - 1 && at(e + 1) >= level) ++e;
    };
    // The crossing lies between two frames, and half a frame on is the edge.
    const auto rising = [&](std::int64_t s, double level) {
        const double below = at(s - 1);
        const double above = at(s);
        return static_cast<double>(s - 1) + (level - below) / (above - below) + 0.5;
    };
    const auto falling = [&](std::int64_t e, double level) {
        const double inside = at(e);
        const double outside = at(e + 1);
        return static_cast<double>(e) + (inside - level) / (inside - outside) + 0.5;
    };
    std::int64_t s = 0;
    std::int64_t e = 0;
    outermost(half, s, e);
    // A tone still above half where the stream began, or where it ended, lasts to there.
    if (s == searchFirst) {
        if (range.startForgotten) {
            edges.startKnown = false;
        } else if (searchFirst == m_half) {
            edges.start = 0.0;
        } else {
            return edges;
        }
    } else {
        edges.start = rising(s, half);
    }
    if (e == searchEnd - 1) {
        if (!range.streamEnded || searchEnd != range.historyEnd - m_half) return edges;
        edges.end = static_cast<double>(range.historyEnd);
    } else {
        edges.end = falling(e, half);
    }
    edges.peakStart = edges.start;
    edges.peakEnd = edges.end;
    if (plateau < largest) {
        const double halfPeak = std::sqrt(largest) / 2.0;
        std::int64_t ps = 0;
        std::int64_t pe = 0;
        outermost(halfPeak, ps, pe);
        if (ps > s) edges.peakStart = rising(ps, halfPeak);
        if (pe < e) edges.peakEnd = falling(pe, halfPeak);
    }
    edges.found = true;
    return edges;
}

}  // namespace dtmf::detail

#include "band_filter.h"

#include <algorithm>
#include <cmath>

#include "fixed_order_dot.h"
#include "windowed_sinc.h"

namespace dtmf::detail {
namespace {

// The low band is cut off half way through a transition band from 200 to 400 Hz: hum, a
// recording's bass and most of a voice's fundamental lie 35 to 50 dB down in what is left, the
// telephone band from 400 Hz up within 0.1 dB. What lies above 200 Hz, the voice's and notes'
// lower harmonics among it, stays: it tells them from keys.
constexpr double kCutHz = 300.0;
constexpr double kTransitionHz = 200.0;
// The top of the low band, which the interpolator passes whole; its images at the quarter rate
// less this and above are what it stops.
constexpr double kLowBandTopHz = 400.0;

// Lane p of `out` is sum over i of taps[4 i + p] * quarter[newest - i]: the low band brought back
// up to the four samples of one group. The even and the odd i are summed apart, then added.
void Raise(const float* quarter, std::size_t groups, const float* taps, float* out) {
    const float* newest = quarter + groups - 1;
#if DTMF_HAVE_SSE2
    __m128 even = _mm_setzero_ps();
    __m128 odd = _mm_setzero_ps();
    std::size_t i = 0;
    for (; i + 2 <= groups; i += 2) {
        even = _mm_add_ps(even, _mm_mul_ps(_mm_loadu_ps(taps + 4 * i), _mm_set1_ps(*(newest - i))));
        odd = _mm_add_ps(odd, _mm_mul_ps(_mm_loadu_ps(taps + 4 * i + 4), _mm_set1_ps(*(newest - i - 1))));
    }
    if (i < groups)
        even = _mm_add_ps(even, _mm_mul_ps(_mm_loadu_ps(taps + 4 * i), _mm_set1_ps(*(newest - i))));
    _mm_storeu_ps(out, _mm_add_ps(even, odd));
#else
    for (std::size_t lane = 0; lane < 4; ++lane) {
        float even = 0.0f;
        float odd = 0.0f;
        std::size_t i = 0;
        for (; i + 2 <= groups; i += 2) {
            even = even + taps[4 * i + lane] * *(newest - i);
            odd = odd + taps[4 * i + 4 + lane] * *(newest - i - 1);
        }
        if (i < groups) even = even + taps[4 * i + lane] * *(newest - i);
        out[lane] = even + odd;
    }
#endif
}

}  // namespace

namespace {

std::size_t Groups(std::size_t length) { return (length + BandFilter::kQuarter - 1) / BandFilter::kQuarter; }

}  // namespace

BandFilter::BandFilter(std::int32_t rate, std::int64_t firstSample)
    : m_lowered(1),
      m_low(1),
      m_phase(static_cast<std::size_t>((firstSample % kQuarter + kQuarter) % kQuarter)) {
    // Lowering and raising pass the low band and stop what lies from the quarter rate less its top
    // (at rates too low to carry the key tones, from half way there). Blackman's window, whose
    // pass band is flat enough to leave the low band's own ripple the limit of what the high pass
    // leaves of bass and hum.
    const double quarterHz = static_cast<double>(rate) / kQuarter;
    const std::size_t shortLength =
        OddLength(rate, std::max(quarterHz - 2.0 * kLowBandTopHz, quarterHz / 2.0), Window::Blackman);
    const std::vector<double> shortTaps = LowPass(quarterHz / 2.0 / rate, shortLength, Window::Blackman);
    m_lowerTaps = ReversedPadded(shortTaps);

    // The low band itself, at the quarter rate.
    const std::size_t lowLength = OddLength(quarterHz, kTransitionHz, Window::Hamming);
    m_lowTaps = ReversedPadded(LowPass(kCutHz / quarterHz, lowLength, Window::Hamming));
    m_lowered = SlidingWindow(m_lowTaps.size());

    // Raising by four: taps[4 i + p] of the zero-stuffed sequence for phase p of the group.
    const std::size_t groups = Groups(shortLength);
    m_raiseTaps.assign(groups * kQuarter, 0.0f);
    for (std::size_t i = 0; i < shortLength; ++i)
        m_raiseTaps[i] = static_cast<float>(kQuarter * shortTaps[i]);
    m_low = SlidingWindow(groups);

    const std::size_t half = (shortLength - 1) / 2;
    m_delay = static_cast<std::int64_t>(half + kQuarter * ((lowLength - 1) / 2) + half);
    m_keep = std::max(m_lowerTaps.size(), static_cast<std::size_t>(m_delay) + 1);
    m_pending.assign(m_keep - 1, 0.0f);
}

void BandFilter::Process(const float* samples, std::size_t count, std::vector<float>& out) {
    // m_pending holds the m_keep - 1 samples before the first sample of this call; sample j of
    // the call is m_pending[m_keep - 1 + j].
    m_pending.insert(m_pending.end(), samples, samples + count);
    const std::size_t at = out.size();
    out.resize(at + count);
    float* to = out.data() + at;
    const float* current = m_pending.data() + (m_keep - 1);
    const float* delayed = current - m_delay;

    // The groups that start in this call, from sample `first` on, four samples apart. Each stage
    // takes every group's value before the next stage starts, where one group at a time would
    // wait for each value it has just made: the values and the order of every sum stay the same.
    const std::size_t first = (kQuarter - m_phase) % kQuarter;
    const std::size_t groups = first < count ? (count - first + kQuarter - 1) / kQuarter : 0;
    if (groups > 0) {
        const std::size_t loweredSize = m_lowered.Size();
        m_loweredLine.assign(m_lowered.Data(), m_lowered.Data() + loweredSize);
        for (std::size_t g = 0; g < groups; ++g) {
            const float* newest = current + first + kQuarter * g;
            m_loweredLine.push_back(
                FixedOrderDot(newest - m_lowerTaps.size() + 1, m_lowerTaps.data(), m_lowerTaps.size()));
        }
        const std::size_t lowSize = m_low.Size();
        m_lowLine.assign(m_low.Data(), m_low.Data() + lowSize);
        for (std::size_t g = 0; g < groups; ++g)
            m_lowLine.push_back(
                FixedOrderDot(m_loweredLine.data() + g + 1, m_lowTaps.data(), m_lowTaps.size()));
        m_raisedLine.resize(kQuarter * groups);
        for (std::size_t g = 0; g < groups; ++g)
            Raise(m_lowLine.data() + g + 1, lowSize, m_raiseTaps.data(), m_raisedLine.data() + kQuarter * g);
        for (std::size_t g = 0; g < groups; ++g) {
            m_lowered.Push(m_loweredLine[loweredSize + g]);
            m_low.Push(m_lowLine[lowSize + g]);
        }
    }

    std::size_t j = 0;
    for (; j < count && j < first; ++j) to[j] = delayed[j] - m_raised[m_phase + j];
    for (std::size_t g = 0; g < groups; ++g) {
        const float* raised = m_raisedLine.data() + kQuarter * g;
        for (std::size_t p = 0; p < kQuarter && j < count; ++p, ++j) to[j] = delayed[j] - raised[p];
    }
    if (groups > 0) std::copy(m_raisedLine.end() - kQuarter, m_raisedLine.end(), m_raised);
    m_phase = (m_phase + count) % kQuarter;
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace dtmf::detail

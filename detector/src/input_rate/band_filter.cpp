#include "band_filter.h"

#include <algorithm>
#include <cmath>

#include "fixed_order_dot.h"

namespace dtmf::detail {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The low band is cut off half way through a transition band from 200 to 400 Hz: hum, a
// recording's bass and most of a voice's fundamental lie 35 to 50 dB down in what is left, the
// telephone band from 400 Hz up within 0.1 dB. What lies above 200 Hz, the voice's and notes'
// lower harmonics among it, stays: it tells them from keys.
constexpr double kCutHz = 300.0;
constexpr double kTransitionHz = 200.0;
// The top of the low band, which the interpolator passes whole; its images at the quarter rate
// less this and above are what it stops.
constexpr double kLowBandTopHz = 400.0;

enum class Window { Hamming, Blackman };

// A windowed sinc cut off at `cut` (cycles per sample), `length` taps, summing to one.
std::vector<double> LowPass(double cut, std::size_t length, Window shape) {
    std::vector<double> taps(length);
    const double middle = static_cast<double>(length - 1) / 2.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) - middle;
        const double sinc = t == 0.0 ? 2.0 * cut : std::sin(2.0 * kPi * cut * t) / (kPi * t);
        const double turn = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(length - 1);
        const double window = shape == Window::Hamming
                                  ? 0.54 - 0.46 * std::cos(turn)
                                  : 0.42 - 0.5 * std::cos(turn) + 0.08 * std::cos(2.0 * turn);
        taps[i] = sinc * window;
        sum += taps[i];
    }
    for (double& tap : taps) tap /= sum;
    return taps;
}

// The window's width over the transition band (3.3 for Hamming's, 5.5 for Blackman's), and three
// taps at least.
std::size_t OddLength(double rate, double transitionHz, Window shape) {
    const double width = shape == Window::Hamming ? 3.3 : 5.5;
    return std::max<std::size_t>(3, static_cast<std::size_t>(std::ceil(width * rate / transitionHz)) | 1u);
}

// Lane p of `out` is sum over i of taps[4 i + p] * quarter[newest - i], in the order of i: the
// low band brought back up to the four samples of one group.
void Raise(const float* quarter, std::size_t groups, const float* taps, float* out) {
    const float* newest = quarter + groups - 1;
#if DTMF_HAVE_SSE2
    __m128 sum = _mm_setzero_ps();
    for (std::size_t i = 0; i < groups; ++i) {
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(taps + 4 * i), _mm_set1_ps(*(newest - i))));
    }
    _mm_storeu_ps(out, sum);
#else
    for (std::size_t lane = 0; lane < 4; ++lane) {
        float sum = 0.0f;
        for (std::size_t i = 0; i < groups; ++i) sum = sum + taps[4 * i + lane] * *(newest - i);
        out[lane] = sum;
    }
#endif
}

}  // namespace

BandFilter::BandFilter(std::int32_t rate, std::int64_t firstSample) : m_next(firstSample) {
    // The low band, its taps reversed (they are symmetric) after zeros up to a multiple of four.
    const std::size_t lowLength = OddLength(rate, kTransitionHz, Window::Hamming);
    const std::vector<double> low = LowPass(kCutHz / rate, lowLength, Window::Hamming);
    const std::size_t padded = (lowLength + 3) / 4 * 4;
    m_lowTaps.assign(padded, 0.0f);
    for (std::size_t i = 0; i < lowLength; ++i)
        m_lowTaps[padded - lowLength + i] = static_cast<float>(low[i]);

    // The interpolator passes the low band and stops its images from the quarter rate less its top
    // (at rates too low to carry the key tones, from half way there).
    const double quarterHz = static_cast<double>(rate) / kQuarter;
    // Blackman's window, whose pass band is flat enough to leave the low band's own ripple the
    // limit of what the high pass leaves of bass and hum.
    const std::size_t raiseLength =
        OddLength(rate, std::max(quarterHz - 2.0 * kLowBandTopHz, quarterHz / 2.0), Window::Blackman);
    const std::vector<double> raise = LowPass(quarterHz / 2.0 / rate, raiseLength, Window::Blackman);
    const std::size_t groups = (raiseLength + kQuarter - 1) / kQuarter;
    m_raiseTaps.assign(groups * kQuarter, 0.0f);
    for (std::size_t i = 0; i < raiseLength; ++i) m_raiseTaps[i] = static_cast<float>(kQuarter * raise[i]);

    m_quarter.assign(groups, 0.0f);
    m_pending.assign(padded - 1, 0.0f);
    m_delay = static_cast<std::int64_t>((lowLength - 1) / 2 + (raiseLength - 1) / 2);
}

void BandFilter::Process(const float* samples, std::size_t count, std::vector<float>& out) {
    // m_pending starts taps - 1 samples before the first sample of this call: the window of the
    // low band's sample at input j starts at m_pending[j].
    const std::size_t taps = m_lowTaps.size();
    m_pending.insert(m_pending.end(), samples, samples + count);
    const std::size_t at = out.size();
    out.resize(at + count);
    float* to = out.data() + at;
    const std::size_t groups = m_quarter.size();
    const auto delayed = static_cast<std::ptrdiff_t>(taps - 1) - m_delay;
    for (std::size_t j = 0; j < count; ++j) {
        const auto phase = static_cast<std::size_t>(((m_next + static_cast<std::int64_t>(j)) % 4 + 4) % 4);
        if (phase == 0) {
            std::copy(m_quarter.begin() + 1, m_quarter.end(), m_quarter.begin());
            m_quarter.back() = FixedOrderDot(m_pending.data() + j, m_lowTaps.data(), taps);
            Raise(m_quarter.data(), groups, m_raiseTaps.data(), m_raised);
        }
        to[j] = m_pending[j + static_cast<std::size_t>(delayed)] - m_raised[phase];
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(count));
    m_next += static_cast<std::int64_t>(count);
}

void BandFilter::Record(StateRecord& record) const {
    record.Add(m_next);
    record.AddSequence(m_pending.data(), m_pending.size());
    record.AddSequence(m_quarter.data(), m_quarter.size());
    record.AddSequence(m_raised, kQuarter);
}

}  // namespace dtmf::detail

#include "band_filter.h"

#include <cmath>

#include "simd_targets.h"

namespace dtmf::detail {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Cut off half way through a transition band from 200 to 400 Hz: hum, a recording's bass and most
// of a voice's fundamental lie 35 to 50 dB down, the telephone band from 400 Hz up within 0.1 dB.
// What lies above 200 Hz, the voice's and notes' lower harmonics among it, stays: it tells them
// from keys.
constexpr double kCutHz = 300.0;
constexpr double kTransitionHz = 200.0;

// Four outputs at once, each the sum of its taps' products in tap order: the vector lanes and
// the plain loop give the same bits.
void FourOutputs(const float* x, const float* taps, std::size_t count, float* out) {
#if DTMF_HAVE_SSE2
    __m128 sum = _mm_setzero_ps();
    for (std::size_t k = 0; k < count; ++k) {
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(taps[k]), _mm_loadu_ps(x + k)));
    }
    _mm_storeu_ps(out, sum);
#else
    for (std::size_t lane = 0; lane < 4; ++lane) {
        float sum = 0.0f;
        for (std::size_t k = 0; k < count; ++k) sum = sum + taps[k] * x[lane + k];
        out[lane] = sum;
    }
#endif
}

float OneOutput(const float* x, const float* taps, std::size_t count) {
    float sum = 0.0f;
    for (std::size_t k = 0; k < count; ++k) sum = sum + taps[k] * x[k];
    return sum;
}

}  // namespace

BandFilter::BandFilter(std::int32_t rate) {
    // A Hamming-windowed impulse less a sinc: a high pass, symmetric, so the taps need no reversing.
    const auto length = static_cast<std::size_t>(std::ceil(3.3 * rate / kTransitionHz)) | 1u;
    const double middle = static_cast<double>(length - 1) / 2.0;
    const double cut = kCutHz / rate;
    m_taps.resize(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) - middle;
        const double lowPass = t == 0.0 ? 2.0 * cut : std::sin(2.0 * kPi * cut * t) / (kPi * t);
        const double impulse = t == 0.0 ? 1.0 : 0.0;
        const double window =
            0.54 - 0.46 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(length - 1));
        m_taps[i] = static_cast<float>((impulse - lowPass) * window);
    }
    m_pending.assign(length - 1, 0.0f);
    m_delay = static_cast<std::int64_t>(length - 1) / 2;
}

void BandFilter::Process(const float* samples, std::size_t count, std::vector<float>& out) {
    m_pending.insert(m_pending.end(), samples, samples + count);
    const std::size_t taps = m_taps.size();
    const std::size_t at = out.size();
    out.resize(at + count);
    float* to = out.data() + at;
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4) FourOutputs(m_pending.data() + j, m_taps.data(), taps, to + j);
    for (; j < count; ++j) to[j] = OneOutput(m_pending.data() + j, m_taps.data(), taps);
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(count));
}

void BandFilter::Record(StateRecord& record) const { record.AddSequence(m_pending.data(), m_pending.size()); }

}  // namespace dtmf::detail

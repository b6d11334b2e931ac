#include "decimator.h"

#include <algorithm>
#include <cmath>

#include "fixed_order_dot.h"
#include "windowed_sinc.h"

namespace dtmf::detail {
namespace {

// The analysis rate is the input rate over the largest factor that keeps it at 8000 Hz or more.
constexpr std::int32_t kLowestAnalysisRate = 8000;
// The highest key tone, 1633 Hz, with the 2.5 % its frequency may be off, lies inside the pass
// band; what the factor folds onto the key tones starts at the output rate less this.
constexpr double kPassHz = 1700.0;

}  // namespace

std::int32_t Decimator::FactorFor(std::int32_t rate) noexcept {
    return std::max<std::int32_t>(1, rate / kLowestAnalysisRate);
}

Decimator::Decimator(std::int32_t rate) : m_factor(FactorFor(rate)), m_outputRate(OutputRateFor(rate)) {
    if (m_factor == 1) return;
    // A Hamming-windowed sinc (stop band below -53 dB, far below anything the key rules could
    // take for a tone) whose transition band spans from the pass band to where folding begins,
    // cut off half way.
    const double stopHz = m_outputRate - kPassHz;
    const double transition = (stopHz - kPassHz) / rate;
    auto length = static_cast<std::size_t>(std::ceil(3.3 / transition)) | 1u;
    const double cutoff = (kPassHz + stopHz) / 2.0 / rate;
    // Taps reversed, so that the newest frame meets the last tap; unit gain at 0 Hz.
    m_taps = ReversedPadded(LowPass(cutoff, length, Window::Hamming));
    m_pending.assign(m_taps.size() - 1, 0.0f);
    m_delay = static_cast<std::int64_t>(length - 1) / 2;
}

void Decimator::Process(const float* samples, std::size_t count, std::vector<float>& out) {
    if (m_factor == 1) {
        out.insert(out.end(), samples, samples + count);
        return;
    }
    m_pending.insert(m_pending.end(), samples, samples + count);
    const std::size_t taps = m_taps.size();
    // m_pending starts taps - 1 frames before the first frame of this call; `next` is one past
    // the newest frame of the next output sample, whose frame is the next multiple of the factor.
    std::size_t next = taps - 1 + static_cast<std::size_t>((m_factor - m_phase) % m_factor) + 1;
    for (; next <= m_pending.size(); next += static_cast<std::size_t>(m_factor)) {
        out.push_back(FixedOrderDot(m_pending.data() + next - taps, m_taps.data(), taps));
    }
    // Keep the last taps - 1 frames.
    const std::size_t keepFrom = m_pending.size() - (taps - 1);
    m_phase = static_cast<std::int64_t>((m_phase + static_cast<std::int64_t>(count)) % m_factor);
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(keepFrom));
}

}  // namespace dtmf::detail

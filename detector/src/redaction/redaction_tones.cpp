#include "redaction_tones.h"

#include <algorithm>
#include <cmath>

#include "dtmf/keypad.h"
#include "dtmf/math_constants.h"

namespace dtmf::redaction {
namespace {

// Shorter stretches tell nothing of a tone.
constexpr std::size_t kMinSamples = 32;
// How far from nominal the tones are looked for: as far as redaction takes keys.
constexpr double kMaxOffset = 0.03;

}  // namespace

double ToneShare::Of(const std::vector<double>& samples, std::int32_t rate, SymbolCode code) {
    KeyTones tones{};
    if (rate <= 0 || samples.size() < kMinSamples || !NominalTones(code, tones)) return 0.0;
    const std::size_t count = samples.size();
    double mean = 0.0;
    for (const double x : samples) mean += x;
    mean /= static_cast<double>(count);
    m_windowed.resize(count);
    double sum = 0.0;
    double sumSquares = 0.0;
    double energy = 0.0;
    const double turn = 2.0 * kPi / static_cast<double>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double w = 0.5 - 0.5 * std::cos(turn * (static_cast<double>(i) + 0.5));
        m_windowed[i] = w * (samples[i] - mean);
        sum += w;
        sumSquares += w * w;
        energy += m_windowed[i] * m_windowed[i];
    }
    if (energy <= 0.0) return 0.0;
    // Each tone where it is strongest within the offset a key may have, in half-bin steps.
    const double step = static_cast<double>(rate) / static_cast<double>(count) / 2.0;
    const auto reach = [&](double hz) { return static_cast<int>(std::ceil(kMaxOffset * hz / step)); };
    const int rowReach = reach(tones.rowHz);
    const int columnReach = reach(tones.columnHz);
    m_coefficients.clear();
    for (int k = -rowReach; k <= rowReach; ++k)
        m_coefficients.push_back(2.0 * std::cos(2.0 * kPi * (tones.rowHz + k * step) / rate));
    for (int k = -columnReach; k <= columnReach; ++k)
        m_coefficients.push_back(2.0 * std::cos(2.0 * kPi * (tones.columnHz + k * step) / rate));
    m_bank.Powers(m_windowed.data(), count, m_coefficients, m_powers);
    const auto rowEnd = m_powers.begin() + (2 * rowReach + 1);
    const double row = *std::max_element(m_powers.begin(), rowEnd);
    const double column = *std::max_element(rowEnd, m_powers.end());
    // A sine of amplitude A gives the power (A sum / 2)^2 and the energy A^2 sumSquares / 2.
    const double scale = 2.0 * sumSquares / (sum * sum);
    return std::fmin(1.0, (row + column) * scale / energy);
}

}  // namespace dtmf::redaction

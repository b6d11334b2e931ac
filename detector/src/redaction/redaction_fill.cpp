#include "redaction_fill.h"

#include <algorithm>
#include <cmath>

#include "dtmf/math_constants.h"

namespace dtmf {
namespace redaction {
namespace {

// The level follows the audio with this time constant: long enough to ride over syllables and
// short enough that the noise matches the moments before the press, not the whole call.
constexpr double kLevelSeconds = 0.05;
// The sum of four uniform values on [-1, 1] has variance 4/3; scaled, it is close enough to
// Gaussian for noise that only has to sound like the line.
constexpr int kUniformsPerGaussian = 4;
const double kGaussianScale = std::sqrt(3.0 / kUniformsPerGaussian);
constexpr double kUnitFromState = 1.0 / 2147483648.0;

}  // namespace

FillSource::FillSource(RedactionFill fill, std::int32_t rate, std::int32_t channels, std::uint32_t seed)
    : m_fill(fill),
      m_rate(rate),
      m_toneStep(2.0 * kPi * kRedactionToneHz / rate),
      m_smoothing(std::min(1.0, 1.0 / (kLevelSeconds * rate))),
      m_power(static_cast<std::size_t>(fill == RedactionFill::Noise ? channels : 0), 0.0),
      m_state(seed == 0 ? 1u : seed) {}

double FillSource::NextGaussian() noexcept {
    double sum = 0.0;
    for (int i = 0; i < kUniformsPerGaussian; ++i) {
        // xorshift32: the noise needs no more than a cheap, repeatable sequence.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        sum += static_cast<double>(m_state) * kUnitFromState - 1.0;
    }
    return sum * kGaussianScale;
}

double FillSource::Value(std::int64_t frame, std::int32_t channel) noexcept {
    switch (m_fill) {
        case RedactionFill::Silence:
            return 0.0;
        case RedactionFill::Noise:
            return std::sqrt(m_power[static_cast<std::size_t>(channel)]) * NextGaussian();
        case RedactionFill::Tone:
            // The phase follows the stream position, so that the tone is the same whatever the blocks;
            // a whole second holds a whole number of cycles, so the phase may restart every second.
            return kRedactionToneLevel * std::sin(m_toneStep * static_cast<double>(frame % m_rate));
    }
    return 0.0;
}

}  // namespace redaction
}  // namespace dtmf

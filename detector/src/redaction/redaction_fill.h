// What replaces a redacted frame: silence, comfort noise at the level the audio had just before,
// or a marker tone. Values are fractions of full scale.
#pragma once

#include <cstdint>
#include <vector>

#include "dtmf/redactor.h"

namespace dtmf {
namespace redaction {

class FillSource {
public:
    FillSource(RedactionFill fill, std::int32_t rate, std::int32_t channels, std::uint32_t seed);

    // Whether the fill needs to hear the audio that is let through (only the noise does).
    bool Listens() const noexcept { return m_fill == RedactionFill::Noise; }
    // One frame let through, channel by channel.
    void Listen(std::int32_t channel, double value) noexcept {
        double& power = m_power[static_cast<std::size_t>(channel)];
        power += m_smoothing * (value * value - power);
    }
    double Value(std::int64_t frame, std::int32_t channel) noexcept;

private:
    double NextGaussian() noexcept;

    RedactionFill m_fill;
    std::int32_t m_rate;
    double m_toneStep;  // radians per frame
    double m_smoothing;
    std::vector<double> m_power;  // mean square per channel, smoothed
    std::uint32_t m_state;
};

}  // namespace redaction
}  // namespace dtmf

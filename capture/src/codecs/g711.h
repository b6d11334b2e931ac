// G.711 µ-law and A-law, both ways (redaction writes the payloads back).
#pragma once

#include <cstdint>

namespace dtmf::capture {

std::int16_t UlawToLinear(std::uint8_t code) noexcept;
std::int16_t AlawToLinear(std::uint8_t code) noexcept;
std::uint8_t LinearToUlaw(std::int16_t sample) noexcept;
std::uint8_t LinearToAlaw(std::int16_t sample) noexcept;

}  // namespace dtmf::capture

/*
 * Converts single samples between 16-bit linear and the two G.711 codes. A code holds a sign, a
 * segment that doubles the step size and four bits within the segment; Segment finds the middle
 * part for both encoders.
 */
#include "g711.h"

namespace dtmf::capture {
namespace {

constexpr int kUlawBias = 0x84;
constexpr int kUlawClip = 32635;

// The segment (0..7) of a magnitude: how many doublings above the first step it lies.
int Segment(int magnitude, int firstStep) {
    int segment = 0;
    for (int limit = firstStep; segment < 7 && magnitude >= limit; limit <<= 1) ++segment;
    return segment;
}

}  // namespace

std::int16_t UlawToLinear(std::uint8_t code) noexcept {
    const int inverted = ~code & 0xFF;
    const int exponent = (inverted >> 4) & 0x07;
    // Code 0x00 inverts to 0xFF: exponent 7, magnitude 252 << 7 = 32256, and so the sample -32124.
    const int magnitude = (((inverted & 0x0F) << 3) + kUlawBias) << exponent;
    return static_cast<std::int16_t>((inverted & 0x80) != 0 ? kUlawBias - magnitude : magnitude - kUlawBias);
}

std::int16_t AlawToLinear(std::uint8_t code) noexcept {
    const int toggled = code ^ 0x55;
    const int exponent = (toggled >> 4) & 0x07;
    int magnitude = (toggled & 0x0F) << 4;
    magnitude = exponent == 0 ? magnitude + 8 : (magnitude + 0x108) << (exponent - 1);
    return static_cast<std::int16_t>((toggled & 0x80) != 0 ? magnitude : -magnitude);
}

std::uint8_t LinearToUlaw(std::int16_t sample) noexcept {
    int value = sample;
    const int sign = value < 0 ? 0x80 : 0;
    if (value < 0) value = -value;
    // The clip leaves room for the bias: 32635 + 132 is 32767, still in segment 7.
    if (value > kUlawClip) value = kUlawClip;
    value += kUlawBias;
    const int exponent = Segment(value, 0x100);
    const int mantissa = (value >> (exponent + 3)) & 0x0F;
    return static_cast<std::uint8_t>(~(sign | exponent << 4 | mantissa) & 0xFF);
}

std::uint8_t LinearToAlaw(std::int16_t sample) noexcept {
    int value = sample;
    const int sign = value >= 0 ? 0x80 : 0;
    // Taking one off maps -32768 to 32767, inside the top segment.
    if (value < 0) value = -value - 1;
    // Sample 1000 passes 256 and 512 but not 1024, so segment 2; its mantissa is 15 and the code
    // 0xFA, which decodes to 1008.
    const int exponent = Segment(value, 0x100);
    const int mantissa = exponent == 0 ? (value >> 4) & 0x0F : (value >> (exponent + 3)) & 0x0F;
    return static_cast<std::uint8_t>((sign | exponent << 4 | mantissa) ^ 0x55);
}

}  // namespace dtmf::capture

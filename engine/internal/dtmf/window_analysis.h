// Window analysis: Hann weighting, radix-4 fast Hartley transform and level spectrum.
//
// All three work in place on the caller's array, allocate nothing and keep no state.
// Values are stored in single precision; the arithmetic between two stored values is
// done in double precision, so every platform with IEEE 754 arithmetic (no fused
// multiply-add, no x87 extended precision) gives the same bits.
#pragma once

#include <cstdint>

#include "dtmf/analysis_format.h"

namespace dtmf {

// Level given to a bin whose power sum is exactly zero.
constexpr float kSilentBinLevel = -200.0f;
// Full-scale reference of the levels: 0 dB is a peak amplitude of 32767.
constexpr double kFullScale = 32767.0;

// Multiplies element i by the periodic Hann weight 0.5 - 0.5 cos(2 pi i / count).
void ApplyHannWindow(float* samples, std::int32_t count) noexcept;

// Replaces the array by its unnormalised discrete Hartley transform. count must be a
// power of 4; other lengths do not give the Hartley transform.
void FastHartleyTransform(float* values, std::int32_t count) noexcept;

// The rotation inside the transform: (a, b) becomes (p a + q b, q a - p b).
void RotatePair(float& a, float& b, float p, float q) noexcept;

// Overwrites elements 1 .. count/2 - 1 of a Hartley spectrum with levels in dB
// relative to full scale. Element 0 and the upper half are read only.
void LevelSpectrum(float* values, std::int32_t count) noexcept;

// The level in dB of one bin, from the Hartley coefficients H[k] and H[count - k]:
// PowerLevel(BinPower(hk, hMirror, count)).
float BinLevel(float hk, float hMirror, std::int32_t count) noexcept;
// The two steps of BinLevel: the bin's power, and the level of that power.
float BinPower(float hk, float hMirror, std::int32_t count) noexcept;
float PowerLevel(float power) noexcept;

// The four factors of one rotated index of one transform pass, evaluated afresh from
// the cosine and sine. quarterSpan is k4 / 4 of the pass; index runs from 1 to k4 / 8 - 1.
struct RotationFactors {
    float c1;
    float s1;
    float c2;
    float s2;
};
RotationFactors ComputeRotationFactors(std::int32_t count, std::int32_t quarterSpan,
                                       std::int32_t index) noexcept;

// The Hann weight of element i, 0.5 w + 0.5 with w the single-precision cosine, kept
// in double precision as it enters the product.
double HannWeight(std::int32_t index, std::int32_t count) noexcept;

}  // namespace dtmf

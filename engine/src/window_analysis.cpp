// The analysis exactly as its steps are written: every weight and rotation factor is
// evaluated afresh. This is the reference the fast path is checked against.
#include "dtmf/window_analysis.h"

#include <cmath>
#include <utility>

#include "dtmf/math_constants.h"

namespace dtmf {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kHannHalf = 0.5;
constexpr double kDecibelsPerDecade = 20.0;
constexpr std::int32_t kRadix = 4;

// (a, b) becomes (a + b, a - b), each half rounded on its own.
inline void Butterfly(float& a, float& b) noexcept {
    a = static_cast<float>(static_cast<double>(a) + b);
    b = static_cast<float>(static_cast<double>(a) - 2.0 * b);
}

inline void ScaleBySqrt2(float& a) noexcept { a = static_cast<float>(a * kSqrt2); }

// j counts in bit-reversed order: bits flip from the top down until one turns to 1, which is a
// carry running downwards. For count 8, j goes 4, 2, 6, 1, 5, 3, 7. count must be a power of two.
void BitReverse(float* values, std::int32_t count) noexcept {
    std::int32_t j = 0;
    for (std::int32_t i = 1; i < count; ++i) {
        for (std::int32_t m = count / 2; m > 0; m /= 2) {
            j ^= m;
            if (j & m) break;
        }
        // Each pair comes up twice, once from either side; a second swap would undo the first.
        if (i > j) std::swap(values[i], values[j]);
    }
}

}  // namespace

// The weight rises from 0 at index 0 to 1 at count / 2; with count 8, index 2 gives the angle
// -pi/2 and a weight of about 0.5.
double HannWeight(std::int32_t index, std::int32_t count) noexcept {
    const float nf = static_cast<float>(count);
    const double angle = (static_cast<double>(index) - nf / 2.0) * kTwoPi / nf;
    const float w = static_cast<float>(std::cos(angle));
    return kHannHalf * w + kHannHalf;
}

void ApplyHannWindow(float* samples, std::int32_t count) noexcept {
    for (std::int32_t i = 0; i < count; ++i) {
        samples[i] = static_cast<float>(HannWeight(i, count) * samples[i]);
    }
}

RotationFactors ComputeRotationFactors(std::int32_t count, std::int32_t quarterSpan,
                                       std::int32_t index) noexcept {
    // The angle in whole steps of one count-th of a turn: count 4096, quarterSpan 4 and index 1
    // give t = 1024 / 4 = 256, which is pi/8.
    const std::int32_t t = (count * index / kRadix) / quarterSpan;
    const double angle = 2.0 * t * kPi / count;
    RotationFactors r{};
    r.c1 = static_cast<float>(std::cos(angle));
    r.s1 = static_cast<float>(std::sin(angle));
    // Double-angle formulas on the already rounded c1 and s1, so the last bits can differ from a
    // direct cosine and sine of twice the angle.
    r.c2 = static_cast<float>(static_cast<double>(r.c1) * r.c1 - static_cast<double>(r.s1) * r.s1);
    r.s2 = static_cast<float>(2.0 * r.c1 * r.s1);
    return r;
}

void RotatePair(float& a, float& b, float p, float q) noexcept {
    const double oldA = a;
    const double oldB = b;
    const float newA = static_cast<float>(p * oldA + q * oldB);
    const float newB = static_cast<float>(q * oldA - p * oldB);
    a = newA;
    b = newB;
}

// Works in place and leaves the result unscaled; BinPower divides by count. Spans grow 4, 16, 64
// and so on, so count must be a power of four: with 8 the loop would end after span 4, its halves
// never combined.
void FastHartleyTransform(float* x, std::int32_t count) noexcept {
    BitReverse(x, count);
    for (std::int32_t k4 = kRadix; k4 <= count; k4 *= kRadix) {
        const std::int32_t k1 = k4 / 4;
        const std::int32_t k2 = k4 / 2;
        const std::int32_t k3 = k1 + k2;
        const std::int32_t kx = k4 / 8;
        for (std::int32_t f = 0; f < count; f += k4) {
            Butterfly(x[f], x[f + k1]);
            Butterfly(x[f + k2], x[f + k3]);
            Butterfly(x[f], x[f + k2]);
            Butterfly(x[f + k1], x[f + k3]);
            // In the first pass kx is 0, so a quarter has no midpoint element and the rotation
            // loop below is empty too.
            if (k4 != kRadix) {
                const std::int32_t g = f + kx;
                Butterfly(x[g], x[g + k1]);
                ScaleBySqrt2(x[g + k2]);
                ScaleBySqrt2(x[g + k3]);
                Butterfly(x[g], x[g + k2]);
                Butterfly(x[g + k1], x[g + k3]);
            }
        }
        for (std::int32_t i = 1; i < kx; ++i) {
            const RotationFactors r = ComputeRotationFactors(count, k1, i);
            for (std::int32_t f = i; f < count; f += k4) {
                // f is the block's start plus i, so g is the start plus k1 - i, the mirror within
                // the quarter: k1 = 16 and i = 3 pair 3 with 13. i stops short of kx, where f and
                // g would be the same element.
                const std::int32_t g = f - 2 * i + k1;
                RotatePair(x[f + k1], x[g + k1], r.c2, r.s2);
                Butterfly(x[f], x[f + k1]);
                Butterfly(x[g], x[g + k1]);
                RotatePair(x[f + k3], x[g + k3], r.c2, r.s2);
                Butterfly(x[f + k2], x[f + k3]);
                Butterfly(x[g + k2], x[g + k3]);
                RotatePair(x[f + k2], x[g + k3], r.c1, r.s1);
                Butterfly(x[f], x[f + k2]);
                Butterfly(x[g + k1], x[g + k3]);
                RotatePair(x[g + k2], x[f + k3], r.s1, r.c1);
                Butterfly(x[f + k1], x[f + k3]);
                Butterfly(x[g], x[g + k2]);
            }
        }
    }
}

float BinPower(float hk, float hMirror, std::int32_t count) noexcept {
    // With count 4, hk 6 and hMirror 2, s is 2, d is 1 and the power is 5.
    const float s = static_cast<float>((static_cast<double>(hk) + hMirror) / count);
    const float d = static_cast<float>((static_cast<double>(hk) - hMirror) / count);
    return static_cast<float>(static_cast<double>(d) * d + static_cast<double>(s) * s);
}

float PowerLevel(float p) noexcept {
    // Zero has no finite logarithm, so it gets a fixed level.
    if (p == 0.0f) return kSilentBinLevel;
    const float r = static_cast<float>(std::sqrt(std::fabs(static_cast<double>(p))));
    const float u = static_cast<float>(r / kFullScale);
    const float l = static_cast<float>(std::log10(static_cast<double>(u)));
    return static_cast<float>(kDecibelsPerDecade * l);
}

float BinLevel(float hk, float hMirror, std::int32_t count) noexcept {
    return PowerLevel(BinPower(hk, hMirror, count));
}

void LevelSpectrum(float* values, std::int32_t count) noexcept {
    // Overwriting in place works because the mirrors read lie above count / 2 and are never
    // written: for count 8, k = 1 to 3 reads 7 to 5. Element 0 and those from count / 2 up keep
    // their transform values.
    for (std::int32_t k = 1; k < count / 2; ++k) {
        values[k] = BinLevel(values[k], values[count - k], count);
    }
}

}  // namespace dtmf

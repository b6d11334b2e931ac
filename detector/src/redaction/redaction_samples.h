// Sample types the redactor takes, seen as the detector's 16-bit elements and as fractions of
// full scale for the fills.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace dtmf {
namespace redaction {

constexpr double kShortFullScale = 32767.0;
constexpr double kIntFullScale = 2147483647.0;
constexpr int kIntToShortShift = 16;

inline std::int16_t ClipToShort(double value) noexcept {
    return static_cast<std::int16_t>(std::clamp(value, -32768.0, kShortFullScale));
}

template <typename Sample>
struct SampleTraits;

template <>
struct SampleTraits<std::int16_t> {
    static std::int16_t ToShort(std::int16_t s) noexcept { return s; }
    static double ToUnit(std::int16_t s) noexcept { return s / kShortFullScale; }
    static std::int16_t FromUnit(double x) noexcept {
        return ClipToShort(std::nearbyint(x * kShortFullScale));
    }
};

// Integers scaled to the whole 32-bit range: the top 16 bits, rounded, are what the detector hears.
template <>
struct SampleTraits<std::int32_t> {
    static std::int16_t ToShort(std::int32_t s) noexcept {
        const std::int64_t shifted =
            (std::int64_t{s} + (std::int64_t{1} << (kIntToShortShift - 1))) >> kIntToShortShift;
        return static_cast<std::int16_t>(
            std::min<std::int64_t>(shifted, std::numeric_limits<std::int16_t>::max()));
    }
    static double ToUnit(std::int32_t s) noexcept { return s / kIntFullScale; }
    static std::int32_t FromUnit(double x) noexcept {
        return static_cast<std::int32_t>(
            std::clamp(std::nearbyint(x * kIntFullScale), -kIntFullScale - 1.0, kIntFullScale));
    }
};

template <typename Real>
struct RealSampleTraits {
    static std::int16_t ToShort(Real s) noexcept {
        // NaN compares false everywhere: it is heard as silence rather than left undefined. Rounding
        // half away from zero by hand keeps this loop free of library calls.
        if (s != s) return 0;
        const double scaled = std::clamp(double{s} * kShortFullScale, -32768.0, kShortFullScale);
        return static_cast<std::int16_t>(scaled + (scaled >= 0.0 ? 0.5 : -0.5));
    }
    static double ToUnit(Real s) noexcept { return std::isfinite(s) ? double{s} : 0.0; }
    static Real FromUnit(double x) noexcept { return static_cast<Real>(x); }
};

template <>
struct SampleTraits<float> : RealSampleTraits<float> {};
template <>
struct SampleTraits<double> : RealSampleTraits<double> {};

}  // namespace redaction
}  // namespace dtmf

// The recogniser's adjustable settings: their ranges and the values a new recogniser starts with.
#pragma once

#include <cstdint>

namespace dtmf {

// By how many dB both tones of a key must stand out from their neighbouring frequencies.
// Values outside the range are clamped.
constexpr std::int32_t kMinThreshold = 1;
constexpr std::int32_t kMaxThreshold = 90;
constexpr std::int32_t kDefaultThreshold = 24;

// Quality N steps the analysis window by kWindowLength / 2^N samples (analysis_format.h);
// values outside 1 to 4 are clamped.
constexpr std::int32_t kDefaultQuality = 1;

}  // namespace dtmf

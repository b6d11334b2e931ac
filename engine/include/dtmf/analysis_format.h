// The fixed analysis format shared by every stage of the engine.
#pragma once

#include <cstdint>

namespace dtmf {

// Every block is converted to this rate before it is analysed.
constexpr std::int32_t kAnalysisRate = 88200;
// Samples per analysis window (4^6, as the radix-4 transform needs).
constexpr std::int32_t kWindowLength = 4096;
// Highest bin of the level spectrum: kWindowLength / 2 - 1.
constexpr std::int32_t kHighestLevelBin = kWindowLength / 2 - 1;

// Analysis-rate samples from one window to the next at a Quality of 1 to 4.
constexpr std::int32_t WindowStep(std::int32_t quality) noexcept { return kWindowLength >> quality; }

}  // namespace dtmf

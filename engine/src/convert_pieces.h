// The fast conversion, a piece of output values at a time: the arithmetic of the
// conversion as written, with divisions turned into products by reciprocals wherever
// that cannot change a truncated value. Internal to the engine (and its tests).
#pragma once

#include <cstdint>

#include "dtmf/convert_rate.h"

namespace dtmf {
namespace detail {

// Output i stands for time i * dtOut, input j for time j * dtIn, so one output step
// covers r input steps.
struct ConversionGrid {
    std::int32_t nIn;
    std::int32_t nOut;
    double dtIn;
    double dtOut;
    double perDtIn;   // 1 / dtIn
    double perCount;  // 1 / nOut
};

// Step i of either pass lies inside the block for 1 <= i < ReachedSteps(grid): the
// least input index j >= 1 whose time is not before i * dtOut is below nIn there.
std::int32_t ReachedSteps(const ConversionGrid& grid) noexcept;

// Index and fraction of steps first .. first + count - 1, all inside the block:
// index[c] is the least j >= 1 with j * dtIn - t >= 0 for t = (first + c) * dtOut, and
// fraction[c] is (t - (j - 1) * dtIn) * perDtIn.
void WalkSteps(const ConversionGrid& grid, std::int32_t first, std::int32_t count, std::int32_t* index,
               double* fraction) noexcept;

// Converts the block's values from `from` (0 <= from < nOut) on into sink. keptIndex and
// keptFraction, when not null, hold the steps of WalkSteps for 1 .. reached - 1 at their step
// numbers; otherwise each piece walks its own steps.
void ConvertPieces(const std::int16_t* in, const ConversionGrid& grid, std::int32_t reached,
                   const std::int32_t* keptIndex, const double* keptFraction, ConvertedSink& sink,
                   std::int32_t from = 0) noexcept;

}  // namespace detail
}  // namespace dtmf

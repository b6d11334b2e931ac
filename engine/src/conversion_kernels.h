// The vocabulary of the conversion's pieces (convert_pieces.cpp) and the loops that run
// them with vector instructions, one file per set: convert_pieces_sse2.cpp for the x86
// baseline, convert_pieces_avx2.cpp for processors with AVX2. convert_pieces.cpp keeps the
// portable loops, which finish what the vector loops leave, and chooses among the sets.
#pragma once

#include <cstdint>

#include "convert_pieces.h"
#include "dtmf/simd_targets.h"

namespace dtmf {
namespace detail {

// Values handed to the sink at a time: even, and small enough to stay in the cache.
constexpr std::int32_t kValuesPerPiece = 512;

// Below 1e-10 for every value these passes form (all below 2^17 in magnitude), the
// products and quotients differ by far less than this guard. A result that truncates
// to the same integer at both ends of it truncates to that integer either way; trunc
// is continuous across zero, so only non-zero integers inside the guard count.
constexpr double kTruncationGuard = 1.0 / (1 << 30);

inline bool MayTruncateDifferently(double y) noexcept {
    return static_cast<std::int32_t>(y + kTruncationGuard) != static_cast<std::int32_t>(y - kTruncationGuard);
}

// The two shares of one output. A step carries its input index j and its fraction,
// offset * (1 / dtIn): the share of the way from element j - 1 to element j. The
// fast shares interpolate by the fraction; the shares as written divide the step's
// offset, formed again exactly as the walk forms it, by dtIn.
struct Shares {
    const std::int16_t* in;
    ConversionGrid grid;

    double Offset(std::int32_t step, std::int32_t j) const noexcept {
        return step * grid.dtOut - (std::int64_t{j} - 1) * grid.dtIn;
    }
    double Forward(std::int32_t i, std::int32_t j, double fraction) const noexcept {
        const double previous = in[j - 1];
        const double weight = grid.nOut - 1 - i;
        return (weight * grid.perCount) * (previous + fraction * (in[j] - previous));
    }
    double ForwardAsWritten(std::int32_t i, std::int32_t j) const noexcept {
        const double previous = in[j - 1];
        const double span = Offset(i, j) * (in[j] - previous);
        const double weight = grid.nOut - 1 - i;
        return (weight * (previous + span / grid.dtIn)) / grid.nOut;
    }
    // The backward share of output i, from step nOut - 1 - i, added to its stored forward share.
    double Backward(std::int32_t i, std::int32_t k, double fraction, double stored) const noexcept {
        const double previous = in[grid.nIn - k];
        return stored + (i * grid.perCount) * (previous + fraction * (in[grid.nIn - 1 - k] - previous));
    }
    double BackwardAsWritten(std::int32_t i, std::int32_t k, double stored) const noexcept {
        const double previous = in[grid.nIn - k];
        const double span = Offset(grid.nOut - 1 - i, k) * (in[grid.nIn - 1 - k] - previous);
        return stored + (i * (previous + span / grid.dtIn)) / grid.nOut;
    }
    double StoredForward(std::int32_t i, std::int32_t j, double fraction) const noexcept {
        double share = Forward(i, j, fraction);
        if (MayTruncateDifferently(share)) share = ForwardAsWritten(i, j);
        return static_cast<std::int16_t>(share);
    }
    double StoredSum(std::int32_t i, std::int32_t k, double fraction, double stored) const noexcept {
        double sum = Backward(i, k, fraction, stored);
        if (MayTruncateDifferently(sum)) sum = BackwardAsWritten(i, k, stored);
        return static_cast<std::int16_t>(sum);
    }
};

// The steps of one piece: forward step of output first + c at [c], backward step at [-c].
struct PieceSteps {
    const std::int32_t* forwardIndex;
    const double* forwardFraction;
    const std::int32_t* backwardIndex;
    const double* backwardFraction;
};

// The elements a piece reads, widened to double once, as pairs of the element a step
// starts from and the difference to the element it goes to: forward pair e holds
// element forwardBase + e and the step to the next one, backward pair e element
// backwardBase + e + 1 and the step back to the one before. A step's two values then
// load as one pair.
struct WideInput {
    const double* forward;
    std::int32_t forwardBase;
    const double* backward;
    std::int32_t backwardBase;
};

// Pairs widened per pass and piece: enough for rates up to about 2.5 times the
// analysis rate; pieces of higher rates read the 16-bit elements one at a time.
constexpr std::int32_t kWidePairs = 1280;

// Outputs first + c for c in [from, to), every one reached by both passes.
template <typename Value>
void BothSharesScalar(const Shares& s, std::int32_t first, std::int32_t from, std::int32_t to,
                      const PieceSteps& steps, Value* values) noexcept {
    for (std::int32_t c = from; c < to; ++c) {
        const std::int32_t i = first + c;
        const double stored = s.StoredForward(i, steps.forwardIndex[c], steps.forwardFraction[c]);
        values[c] = static_cast<std::int16_t>(
            s.StoredSum(i, steps.backwardIndex[-c], steps.backwardFraction[-c], stored));
    }
}

#if DTMF_HAVE_SSE2
// BothSharesScalar two outputs at a time, from the pairs in wide; for Value std::int16_t
// and float.
template <typename Value>
void BothSharesSse2(const Shares& s, std::int32_t first, std::int32_t from, std::int32_t to,
                    const PieceSteps& steps, const WideInput& wide, Value* values) noexcept;
// WalkSteps two steps at a time; returns how many it walked.
std::int32_t WalkStepsSse2(const ConversionGrid& grid, std::int32_t first, std::int32_t count,
                           std::int32_t* index, double* fraction) noexcept;
// The pairs of one pass four at a time from `from`; returns where it stopped.
std::int32_t WidenSse2(const std::int16_t* in, std::int32_t from, std::int32_t end, bool backward,
                       double* wide) noexcept;
#endif

#if DTMF_HAVE_AVX2
// The same with AVX2: four outputs and four steps at a time, eight pairs.
template <typename Value>
DTMF_TARGET_AVX2 void BothSharesAvx2(const Shares& s, std::int32_t first, std::int32_t from, std::int32_t to,
                                     const PieceSteps& steps, const WideInput& wide, Value* values) noexcept;
DTMF_TARGET_AVX2 std::int32_t WalkStepsAvx2(const ConversionGrid& grid, std::int32_t first,
                                            std::int32_t count, std::int32_t* index,
                                            double* fraction) noexcept;
DTMF_TARGET_AVX2 std::int32_t WidenAvx2(const std::int16_t* in, std::int32_t from, std::int32_t end,
                                        bool backward, double* wide) noexcept;
#endif

}  // namespace detail
}  // namespace dtmf

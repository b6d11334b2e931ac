// The conversion one piece at a time. Both passes of the conversion walk the same
// grid: output i takes its forward share from step i and its backward share from step
// nOut - 1 - i, so each output is finished at once and handed on while it is still in
// the cache. Products by reciprocals differ from the quotients as written by a few
// units in the last place; a share that lands so close to a non-zero integer that the
// two might truncate differently is redone as written. The vector loops are in
// convert_pieces_<set>.cpp (conversion_kernels.h); the portable loops, which finish what
// they leave, and the choice among them are here.
#include "convert_pieces.h"

#include <algorithm>

#include "conversion_kernels.h"
#include "dtmf/simd_targets.h"
#include "dtmf/vector_width.h"

namespace dtmf {
namespace detail {
namespace {

template <typename Value>
void BothShares(VectorWidth width, const Shares& s, std::int32_t first, std::int32_t from, std::int32_t to,
                const PieceSteps& steps, const WideInput* wide, Value* values) noexcept {
    if (wide == nullptr) return BothSharesScalar(s, first, from, to, steps, values);
#if DTMF_HAVE_AVX2
    if (width == VectorWidth::Avx2) return BothSharesAvx2(s, first, from, to, steps, *wide, values);
#endif
#if DTMF_HAVE_SSE2
    (void)width;
    BothSharesSse2(s, first, from, to, steps, *wide, values);
#else
    (void)width;
    BothSharesScalar(s, first, from, to, steps, values);
#endif
}

// The pairs of one pass: forward pair e is element e and the step to element e + 1,
// backward pair e element e + 1 and the step back to element e; every value is exact in
// double. The vector loops widen the pairs from `from`, return where they stopped, and
// the scalar loop finishes.
void WidenScalar(const std::int16_t* in, std::int32_t from, std::int32_t end, bool backward,
                 double* wide) noexcept {
    for (std::int32_t e = from; e < end; ++e) {
        const double element = in[e];
        const double next = in[e + 1];
        wide[2 * (e - from)] = backward ? next : element;
        wide[2 * (e - from) + 1] = backward ? element - next : next - element;
    }
}

// Widens the pairs from .. end - 1 of one pass; false when they do not fit.
bool Widen(VectorWidth width, const std::int16_t* in, std::int32_t from, std::int32_t end, bool backward,
           double* wide) noexcept {
    if (end - from > kWidePairs) return false;
    std::int32_t e = from;
#if DTMF_HAVE_AVX2
    if (width == VectorWidth::Avx2) e = WidenAvx2(in, e, end, backward, wide);
#endif
#if DTMF_HAVE_SSE2
    e = WidenSse2(in, e, end, backward, wide + 2 * (e - from));
#endif
    (void)width;
    WidenScalar(in, e, end, backward, wide + 2 * (e - from));
    return true;
}

void WalkStepsScalar(const ConversionGrid& grid, std::int32_t first, std::int32_t count, std::int32_t* index,
                     double* fraction) noexcept {
    // Start below the least index of the first step; the walk settles it.
    std::int64_t j =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(first * grid.dtOut * grid.perDtIn) - 2);
    for (std::int32_t c = 0; c < count; ++c) {
        const double t = (first + c) * grid.dtOut;
        while (j * grid.dtIn - t < 0) ++j;
        index[c] = static_cast<std::int32_t>(j);
        fraction[c] = (t - (j - 1) * grid.dtIn) * grid.perDtIn;
    }
}

}  // namespace

std::int32_t ReachedSteps(const ConversionGrid& grid) noexcept {
    if (grid.nIn < 2) return std::min(1, grid.nOut);
    // The walk leaves the block at the first step whose time lies beyond that of the
    // last element; times grow with the step, so the steps split in two.
    const double lastTime = static_cast<std::int64_t>(grid.nIn - 1) * grid.dtIn;
    std::int32_t low = 1;
    std::int32_t high = std::max(1, grid.nOut);
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        if (lastTime - middle * grid.dtOut < 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

void WalkSteps(const ConversionGrid& grid, std::int32_t first, std::int32_t count, std::int32_t* index,
               double* fraction) noexcept {
    std::int32_t done = 0;
#if DTMF_HAVE_AVX2
    if (ActiveVectorWidth() == VectorWidth::Avx2) done = WalkStepsAvx2(grid, first, count, index, fraction);
#endif
#if DTMF_HAVE_SSE2
    if (done == 0) done = WalkStepsSse2(grid, first, count, index, fraction);
#endif
    WalkStepsScalar(grid, first + done, count - done, index + done, fraction + done);
}

namespace {

// What the conversion of one block shares between its pieces.
struct BlockJob {
    const std::int16_t* in;
    const ConversionGrid& grid;
    std::int32_t reached;
    const std::int32_t* keptIndex;  // null: the pieces walk their own steps
    const double* keptFraction;
    ConvertedSink& sink;
    float* floatValues;  // the sink's own floats from value `from` on, or null: the pieces go through Take
    std::int32_t from;   // the first value converted
};

// Room for the work of one piece, on the stack.
struct PieceRoom {
    std::int16_t values[kValuesPerPiece];
    double forwardWide[2 * kWidePairs];
    double backwardWide[2 * kWidePairs];
};

// Outputs first .. first + n - 1 from their steps into values[0 .. n - 1].
template <typename Value>
void FillPiece(const BlockJob& job, std::int32_t first, std::int32_t n, const PieceSteps& steps,
               PieceRoom& room, Value* values) noexcept {
    const ConversionGrid& grid = job.grid;
    const std::int32_t nOut = grid.nOut;
    const std::int32_t reached = job.reached;
    const std::int16_t* in = job.in;
    const Shares shares{in, grid};
    // Outputs reached by both passes; the few at either end get one share or none.
    const std::int32_t from = std::clamp(std::max(1, nOut - reached) - first, 0, n);
    const std::int32_t to = std::clamp(std::min(reached, nOut - 1) - first, from, n);
    const auto single = [&](std::int32_t c) {
        const std::int32_t i = first + c;
        if (i == nOut - 1) return in[grid.nIn - 1];
        if (i == 0) return in[0];
        double stored = 0.0;
        if (i < reached) stored = shares.StoredForward(i, steps.forwardIndex[c], steps.forwardFraction[c]);
        if (nOut - 1 - i < reached) {
            stored = shares.StoredSum(i, steps.backwardIndex[-c], steps.backwardFraction[-c], stored);
        }
        return static_cast<std::int16_t>(stored);
    };
    for (std::int32_t c = 0; c < from; ++c) values[c] = single(c);
    if (from < to) {
        // Pairs j - 1 of the forward steps, nIn - 1 - k of the backward ones.
        const std::int32_t forwardFrom = steps.forwardIndex[from] - 1;
        const std::int32_t forwardEnd = steps.forwardIndex[to - 1];
        const std::int32_t backwardFrom = grid.nIn - 1 - steps.backwardIndex[-from];
        const std::int32_t backwardEnd = grid.nIn - steps.backwardIndex[-(to - 1)];
        const VectorWidth width = ActiveVectorWidth();
        const bool widened = Widen(width, in, forwardFrom, forwardEnd, false, room.forwardWide) &&
                             Widen(width, in, backwardFrom, backwardEnd, true, room.backwardWide);
        const WideInput wide{room.forwardWide, forwardFrom, room.backwardWide, backwardFrom};
        BothShares(width, shares, first, from, to, steps, widened ? &wide : nullptr, values);
    }
    for (std::int32_t c = to; c < n; ++c) values[c] = single(c);
}

// Outputs first .. first + n - 1 from their steps, into the sink's floats or handed to it.
void ConvertPiece(const BlockJob& job, std::int32_t first, std::int32_t n, const PieceSteps& steps,
                  PieceRoom& room) noexcept {
    if (job.floatValues != nullptr)
        return FillPiece(job, first, n, steps, room, job.floatValues + (first - job.from));
    FillPiece(job, first, n, steps, room, room.values);
    job.sink.Take(first, room.values, n);
}

// Steps first .. first + count - 1 into index and fraction at their distance from first,
// where they lie inside the block.
void WalkRange(const BlockJob& job, std::int32_t first, std::int32_t count, std::int32_t* index,
               double* fraction) noexcept {
    const std::int32_t from = std::max(first, 1);
    const std::int32_t to = std::min(first + count, job.reached);
    if (from < to) WalkSteps(job.grid, from, to - from, index + (from - first), fraction + (from - first));
}

// Outputs from .. to - 1 (from even in a stereo block) in pieces, with the kept grid or walking each piece's
// forward and backward steps.
void ConvertRange(const BlockJob& job, std::int32_t from, std::int32_t to) noexcept {
    const std::int32_t nOut = job.grid.nOut;
    PieceRoom room;
    std::int32_t forwardIndex[kValuesPerPiece];
    double forwardFraction[kValuesPerPiece];
    std::int32_t backwardIndex[kValuesPerPiece];
    double backwardFraction[kValuesPerPiece];
    for (std::int32_t first = from; first < to; first += kValuesPerPiece) {
        const std::int32_t n = std::min(kValuesPerPiece, to - first);
        if (job.keptIndex != nullptr) {
            const std::size_t mirrored = static_cast<std::size_t>(nOut - 1 - first);
            ConvertPiece(job, first, n,
                         PieceSteps{job.keptIndex + first, job.keptFraction + first, job.keptIndex + mirrored,
                                    job.keptFraction + mirrored},
                         room);
            continue;
        }
        WalkRange(job, first, n, forwardIndex, forwardFraction);
        WalkRange(job, nOut - first - n, n, backwardIndex, backwardFraction);
        ConvertPiece(
            job, first, n,
            PieceSteps{forwardIndex, forwardFraction, backwardIndex + (n - 1), backwardFraction + (n - 1)},
            room);
    }
}

// Without a kept grid, a piece near the start and its mirror piece near the end read the
// same two runs of steps, one forwards and one backwards: pair k is the piece at k * kValuesPerPiece
// and the one ending shift + k * kValuesPerPiece before the end, shift making it start at an even
// value. Walking both runs once, one step longer for the shift, serves both pieces.
struct MirroredPairs {
    std::int32_t shift;  // nOut % 2
    std::int32_t count;  // pairs that do not overlap
};

MirroredPairs PairsOf(const ConversionGrid& grid) noexcept {
    const std::int32_t shift = grid.nOut % 2;
    return MirroredPairs{shift, (grid.nOut - shift) / (2 * kValuesPerPiece)};
}

void ConvertPairs(const BlockJob& job, const MirroredPairs& pairs) noexcept {
    const std::int32_t nOut = job.grid.nOut;
    const std::int32_t shift = pairs.shift;
    PieceRoom room;
    std::int32_t lowIndex[kValuesPerPiece + 1];
    double lowFraction[kValuesPerPiece + 1];
    std::int32_t highIndex[kValuesPerPiece + 1];
    double highFraction[kValuesPerPiece + 1];
    for (std::int32_t k = 0; k < pairs.count; ++k) {
        const std::int32_t low = k * kValuesPerPiece;
        const std::int32_t high = nOut - shift - (k + 1) * kValuesPerPiece;
        WalkRange(job, low, kValuesPerPiece + shift, lowIndex, lowFraction);
        WalkRange(job, high, kValuesPerPiece + shift, highIndex, highFraction);
        // The backward step of output low + c is high + shift + kValuesPerPiece - 1 - c, and the other way
        // round.
        const std::int32_t back = shift + kValuesPerPiece - 1;
        ConvertPiece(job, low, kValuesPerPiece,
                     PieceSteps{lowIndex, lowFraction, highIndex + back, highFraction + back}, room);
        ConvertPiece(job, high, kValuesPerPiece,
                     PieceSteps{highIndex, highFraction, lowIndex + back, lowFraction + back}, room);
    }
}

// The outputs between the last pair's pieces, and the odd last value.
void ConvertUnpaired(const BlockJob& job, const MirroredPairs& pairs) noexcept {
    const std::int32_t nOut = job.grid.nOut;
    const std::int32_t middle = pairs.count * kValuesPerPiece;
    ConvertRange(job, middle, nOut - pairs.shift - middle);
    if (pairs.shift != 0) ConvertRange(job, nOut - 1, nOut);
}

}  // namespace

void ConvertPieces(const std::int16_t* in, const ConversionGrid& grid, std::int32_t reached,
                   const std::int32_t* keptIndex, const double* keptFraction, ConvertedSink& sink,
                   std::int32_t from) noexcept {
    const BlockJob job{in, grid, reached, keptIndex, keptFraction, sink, sink.FloatValues(), from};
    // Every value depends only on its own two steps, so a tail converts without the values before
    // it; its mirror pieces lie in the head, which it never converts, so it does not pair them.
    if (from > 0) return ConvertRange(job, from, grid.nOut);
    if (keptIndex != nullptr) return ConvertRange(job, 0, grid.nOut);
    const MirroredPairs pairs = PairsOf(grid);
    ConvertPairs(job, pairs);
    ConvertUnpaired(job, pairs);
}

}  // namespace detail
}  // namespace dtmf

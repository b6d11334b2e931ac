// The conversion one piece at a time. Both passes of the conversion walk the same
// grid: output i takes its forward share from step i and its backward share from step
// nOut - 1 - i, so each output is finished at once and handed on while it is still in
// the cache. Products by reciprocals differ from the quotients as written by a few
// units in the last place; a share that lands so close to a non-zero integer that the
// two might truncate differently is redone as written.
#include "convert_pieces.h"

#include <algorithm>
#include <cstring>

#include "simd_targets.h"
#include "vector_width.h"

namespace dtmf {
namespace detail {
namespace {

// Values handed to the sink at a time: even, and small enough to stay in the cache.
constexpr std::int32_t kPiece = 512;

// Below 1e-10 for every value these passes form (all below 2^17 in magnitude), the
// products and quotients differ by far less than this guard. A result that truncates
// to the same integer at both ends of it truncates to that integer either way; trunc
// is continuous across zero, so only non-zero integers inside the guard count.
constexpr double kTruncationGuard = 1.0 / (1 << 30);

inline bool MayTruncateDifferently(double y) noexcept {
    return static_cast<std::int32_t>(y + kTruncationGuard) != static_cast<std::int32_t>(y - kTruncationGuard);
}

// The two shares of one output, from its steps' indices and offsets.
struct Shares {
    const std::int16_t* in;
    ConversionGrid grid;

    double Forward(std::int32_t i, std::int32_t j, double offset, bool asWritten) const noexcept {
        const double previous = in[j - 1];
        const double span = offset * (in[j] - previous);
        const double weight = grid.nOut - 1 - i;
        if (asWritten) return (weight * (previous + span / grid.dtIn)) / grid.nOut;
        return (weight * (previous + span * grid.perDtIn)) * grid.perCount;
    }
    // The backward share of output i added to its stored forward share.
    double Backward(std::int32_t i, std::int32_t k, double offset, double stored,
                    bool asWritten) const noexcept {
        const double previous = in[grid.nIn - k];
        const double span = offset * (in[grid.nIn - 1 - k] - previous);
        if (asWritten) return stored + (i * (previous + span / grid.dtIn)) / grid.nOut;
        return stored + (i * (previous + span * grid.perDtIn)) * grid.perCount;
    }
    double StoredForward(std::int32_t i, std::int32_t j, double offset) const noexcept {
        double share = Forward(i, j, offset, false);
        if (MayTruncateDifferently(share)) share = Forward(i, j, offset, true);
        return static_cast<std::int16_t>(share);
    }
    double StoredSum(std::int32_t i, std::int32_t k, double offset, double stored) const noexcept {
        double sum = Backward(i, k, offset, stored, false);
        if (MayTruncateDifferently(sum)) sum = Backward(i, k, offset, stored, true);
        return static_cast<std::int16_t>(sum);
    }
};

// The steps of one piece: forward step of output first + c at [c], backward step at [-c].
struct PieceSteps {
    const std::int32_t* forwardIndex;
    const double* forwardOffset;
    const std::int32_t* backwardIndex;
    const double* backwardOffset;
};

// The elements a piece reads, widened to double once: forward[e] is element
// forwardBase + e, backward[e] element backwardBase + e. An element and its successor
// then load as one pair.
struct WideInput {
    const double* forward;
    std::int32_t forwardBase;
    const double* backward;
    std::int32_t backwardBase;
};

// Elements widened per pass and piece: enough for rates up to about 2.5 times the
// analysis rate; pieces of higher rates read the 16-bit elements one at a time.
constexpr std::int32_t kWideElements = 1280;

// Outputs first + c for c in [from, to), every one reached by both passes.
void BothSharesScalar(const Shares& s, std::int32_t first, std::int32_t from, std::int32_t to,
                      const PieceSteps& steps, std::int16_t* values) noexcept {
    for (std::int32_t c = from; c < to; ++c) {
        const std::int32_t i = first + c;
        const double stored = s.StoredForward(i, steps.forwardIndex[c], steps.forwardOffset[c]);
        values[c] = static_cast<std::int16_t>(
            s.StoredSum(i, steps.backwardIndex[-c], steps.backwardOffset[-c], stored));
    }
}

#if DTMF_HAVE_SSE2
// Two outputs at a time in the lanes of a vector. A pair with a lane that may truncate
// differently is noted and redone one output at a time after the loop, which keeps the
// rare redo out of the loop's registers.
void BothSharesSse2(const Shares& s, std::int32_t first, std::int32_t from, std::int32_t to,
                    const PieceSteps& steps, const WideInput& wide, std::int16_t* values) noexcept {
    const __m128d perDtIn = _mm_set1_pd(s.grid.perDtIn);
    const __m128d perCount = _mm_set1_pd(s.grid.perCount);
    const __m128d guard = _mm_set1_pd(kTruncationGuard);
    const __m128d two = _mm_set1_pd(2.0);
    const std::int32_t forwardShift = 1 + wide.forwardBase;
    const std::int32_t backwardShift = wide.backwardBase - (s.grid.nIn - 1);
    std::int32_t redo[kPiece / 2];
    std::int32_t redone = 0;
    std::int32_t c = from;
    __m128d weight = _mm_set_pd(s.grid.nOut - 2 - (first + c), s.grid.nOut - 1 - (first + c));
    __m128d position = _mm_set_pd(first + c + 1, first + c);
    for (; c + 2 <= to; c += 2) {
        // Forward: elements j - 1 and j.
        const __m128d pair0 = _mm_loadu_pd(wide.forward + (steps.forwardIndex[c] - forwardShift));
        const __m128d pair1 = _mm_loadu_pd(wide.forward + (steps.forwardIndex[c + 1] - forwardShift));
        const __m128d previous = _mm_unpacklo_pd(pair0, pair1);
        const __m128d next = _mm_unpackhi_pd(pair0, pair1);
        const __m128d span = _mm_mul_pd(_mm_loadu_pd(steps.forwardOffset + c), _mm_sub_pd(next, previous));
        const __m128d share =
            _mm_mul_pd(_mm_mul_pd(weight, _mm_add_pd(previous, _mm_mul_pd(span, perDtIn))), perCount);
        const __m128i forwardUpper = _mm_cvttpd_epi32(_mm_add_pd(share, guard));
        const __m128i forwardLower = _mm_cvttpd_epi32(_mm_sub_pd(share, guard));
        const __m128d stored = _mm_cvtepi32_pd(forwardUpper);

        // Backward: elements nIn - 1 - k and nIn - k, the steps stored in descending order.
        const __m128d backPair0 = _mm_loadu_pd(wide.backward + (-steps.backwardIndex[-c] - backwardShift));
        const __m128d backPair1 =
            _mm_loadu_pd(wide.backward + (-steps.backwardIndex[-c - 1] - backwardShift));
        const __m128d backNext = _mm_unpacklo_pd(backPair0, backPair1);
        const __m128d backPrevious = _mm_unpackhi_pd(backPair0, backPair1);
        const __m128d backOffset = _mm_shuffle_pd(_mm_loadu_pd(steps.backwardOffset - c - 1),
                                                  _mm_loadu_pd(steps.backwardOffset - c - 1), 1);
        const __m128d backSpan = _mm_mul_pd(backOffset, _mm_sub_pd(backNext, backPrevious));
        const __m128d sum = _mm_add_pd(
            stored, _mm_mul_pd(_mm_mul_pd(position, _mm_add_pd(backPrevious, _mm_mul_pd(backSpan, perDtIn))),
                               perCount));
        const __m128i upper = _mm_cvttpd_epi32(_mm_add_pd(sum, guard));
        const __m128i lower = _mm_cvttpd_epi32(_mm_sub_pd(sum, guard));
        // Only the low two lanes of each conversion carry values.
        const __m128i same =
            _mm_and_si128(_mm_cmpeq_epi32(forwardUpper, forwardLower), _mm_cmpeq_epi32(upper, lower));
        if ((_mm_movemask_epi8(same) & 0xFF) != 0xFF) redo[redone++] = c;
        const std::int32_t packed = _mm_cvtsi128_si32(_mm_packs_epi32(upper, upper));
        std::memcpy(values + c, &packed, sizeof packed);
        weight = _mm_sub_pd(weight, two);
        position = _mm_add_pd(position, two);
    }
    for (std::int32_t r = 0; r < redone; ++r) BothSharesScalar(s, first, redo[r], redo[r] + 2, steps, values);
    BothSharesScalar(s, first, c, to, steps, values);
}
#endif

#if DTMF_HAVE_AVX2
// (a0, b0), (a1, b1), (a2, b2), (a3, b3) become (a0, a1, a2, a3) and (b0, b1, b2, b3).
DTMF_TARGET_AVX2 inline void LoadPairs(const double* p0, const double* p1, const double* p2, const double* p3,
                                       __m256d& a, __m256d& b) noexcept {
    const __m256d even = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p0)), _mm_loadu_pd(p2), 1);
    const __m256d odd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p1)), _mm_loadu_pd(p3), 1);
    a = _mm256_unpacklo_pd(even, odd);
    b = _mm256_unpackhi_pd(even, odd);
}

// Four outputs at a time. A quadruple with a lane that may truncate differently is
// noted and redone one output at a time after the loop, which keeps the rare redo out
// of the loop's registers.
DTMF_TARGET_AVX2 void BothSharesAvx2(const Shares& s, std::int32_t first, std::int32_t from, std::int32_t to,
                                     const PieceSteps& steps, const WideInput& wide,
                                     std::int16_t* values) noexcept {
    const __m256d perDtIn = _mm256_set1_pd(s.grid.perDtIn);
    const __m256d perCount = _mm256_set1_pd(s.grid.perCount);
    const __m256d guard = _mm256_set1_pd(kTruncationGuard);
    const __m256d four = _mm256_set1_pd(4.0);
    const std::int32_t forwardShift = 1 + wide.forwardBase;
    const std::int32_t backwardShift = wide.backwardBase - (s.grid.nIn - 1);
    constexpr int kTruncate = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    std::int32_t redo[kPiece / 4];
    std::int32_t redone = 0;
    std::int32_t c = from;
    const double firstWeight = s.grid.nOut - 1 - (first + c);
    const double firstPosition = first + c;
    __m256d weight = _mm256_setr_pd(firstWeight, firstWeight - 1, firstWeight - 2, firstWeight - 3);
    __m256d position = _mm256_setr_pd(firstPosition, firstPosition + 1, firstPosition + 2, firstPosition + 3);
    for (; c + 4 <= to; c += 4) {
        // Forward: elements j - 1 and j.
        const std::int32_t* j = steps.forwardIndex + c;
        __m256d previous, next;
        LoadPairs(wide.forward + (j[0] - forwardShift), wide.forward + (j[1] - forwardShift),
                  wide.forward + (j[2] - forwardShift), wide.forward + (j[3] - forwardShift), previous, next);
        const __m256d span =
            _mm256_mul_pd(_mm256_loadu_pd(steps.forwardOffset + c), _mm256_sub_pd(next, previous));
        const __m256d share = _mm256_mul_pd(
            _mm256_mul_pd(weight, _mm256_add_pd(previous, _mm256_mul_pd(span, perDtIn))), perCount);
        // Truncated in double: the same integers as through int32, for these magnitudes.
        const __m256d stored = _mm256_round_pd(_mm256_add_pd(share, guard), kTruncate);
        const __m256d forwardLower = _mm256_round_pd(_mm256_sub_pd(share, guard), kTruncate);

        // Backward: elements nIn - 1 - k and nIn - k, the steps stored in descending order.
        const std::int32_t* k = steps.backwardIndex - c;
        __m256d backNext, backPrevious;
        LoadPairs(wide.backward + (-k[0] - backwardShift), wide.backward + (-k[-1] - backwardShift),
                  wide.backward + (-k[-2] - backwardShift), wide.backward + (-k[-3] - backwardShift),
                  backNext, backPrevious);
        const __m256d backOffset =
            _mm256_permute4x64_pd(_mm256_loadu_pd(steps.backwardOffset - c - 3), _MM_SHUFFLE(0, 1, 2, 3));
        const __m256d backSpan = _mm256_mul_pd(backOffset, _mm256_sub_pd(backNext, backPrevious));
        const __m256d sum = _mm256_add_pd(
            stored, _mm256_mul_pd(_mm256_mul_pd(position, _mm256_add_pd(backPrevious,
                                                                        _mm256_mul_pd(backSpan, perDtIn))),
                                  perCount));
        const __m256d upper = _mm256_round_pd(_mm256_add_pd(sum, guard), kTruncate);
        const __m256d lower = _mm256_round_pd(_mm256_sub_pd(sum, guard), kTruncate);
        const __m256d same = _mm256_and_pd(_mm256_cmp_pd(stored, forwardLower, _CMP_EQ_OQ),
                                           _mm256_cmp_pd(upper, lower, _CMP_EQ_OQ));
        if (_mm256_movemask_pd(same) != 0xF) redo[redone++] = c;
        const __m128i whole = _mm256_cvttpd_epi32(upper);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(values + c), _mm_packs_epi32(whole, whole));
        weight = _mm256_sub_pd(weight, four);
        position = _mm256_add_pd(position, four);
    }
    for (std::int32_t r = 0; r < redone; ++r) BothSharesScalar(s, first, redo[r], redo[r] + 4, steps, values);
    BothSharesScalar(s, first, c, to, steps, values);
}

// The walk of WalkSteps, four steps at a time and without a loop: the estimate
// t / dtIn lies within a few units in the last place of the true quotient, so the
// least index is one of three candidates around it, and each is tested with the walk's
// own comparison.
DTMF_TARGET_AVX2 std::int32_t WalkStepsAvx2(const ConversionGrid& grid, std::int32_t first,
                                            std::int32_t count, std::int32_t* index,
                                            double* offset) noexcept {
    const __m256d dtIn = _mm256_set1_pd(grid.dtIn);
    const __m256d dtOut = _mm256_set1_pd(grid.dtOut);
    const __m256d perDtIn = _mm256_set1_pd(grid.perDtIn);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d four = _mm256_set1_pd(4.0);
    __m256d step = _mm256_setr_pd(first, first + 1.0, first + 2.0, first + 3.0);
    std::int32_t c = 0;
    for (; c + 4 <= count; c += 4) {
        const __m256d t = _mm256_mul_pd(step, dtOut);
        const __m256d low = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(_mm256_mul_pd(t, perDtIn)));
        const __m256d lowTime = _mm256_mul_pd(low, dtIn);
        const __m256d middle = _mm256_add_pd(low, one);
        const __m256d middleTime = _mm256_mul_pd(middle, dtIn);
        const __m256d belowTime = _mm256_mul_pd(_mm256_sub_pd(low, one), dtIn);
        // j * dtIn - t >= 0, as the walk tests it.
        const __m256d lowReaches = _mm256_cmp_pd(_mm256_sub_pd(lowTime, t), _mm256_setzero_pd(), _CMP_GE_OQ);
        const __m256d middleReaches =
            _mm256_cmp_pd(_mm256_sub_pd(middleTime, t), _mm256_setzero_pd(), _CMP_GE_OQ);
        const __m256d high = _mm256_add_pd(middle, one);
        const __m256d j = _mm256_blendv_pd(_mm256_blendv_pd(high, middle, middleReaches), low, lowReaches);
        const __m256d before =
            _mm256_blendv_pd(_mm256_blendv_pd(middleTime, lowTime, middleReaches), belowTime, lowReaches);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(index + c), _mm256_cvttpd_epi32(j));
        _mm256_storeu_pd(offset + c, _mm256_sub_pd(t, before));
        step = _mm256_add_pd(step, four);
    }
    return c;
}
#endif

void BothShares(VectorWidth width, const Shares& s, std::int32_t first, std::int32_t from, std::int32_t to,
                const PieceSteps& steps, const WideInput* wide, std::int16_t* values) noexcept {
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

// Widens elements from .. to (inclusive) into wide; false when they do not fit.
bool Widen(const std::int16_t* in, std::int32_t from, std::int32_t to, double* wide) noexcept {
    if (to - from + 1 > kWideElements) return false;
    for (std::int32_t e = from; e <= to; ++e) wide[e - from] = in[e];
    return true;
}

void WalkStepsScalar(const ConversionGrid& grid, std::int32_t first, std::int32_t count, std::int32_t* index,
                     double* offset) noexcept {
    // Start below the least index of the first step; the walk settles it.
    std::int64_t j =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(first * grid.dtOut * grid.perDtIn) - 2);
    for (std::int32_t c = 0; c < count; ++c) {
        const double t = (first + c) * grid.dtOut;
        while (j * grid.dtIn - t < 0) ++j;
        index[c] = static_cast<std::int32_t>(j);
        offset[c] = t - (j - 1) * grid.dtIn;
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
               double* offset) noexcept {
    std::int32_t done = 0;
#if DTMF_HAVE_AVX2
    if (ActiveVectorWidth() == VectorWidth::Avx2) done = WalkStepsAvx2(grid, first, count, index, offset);
#endif
    WalkStepsScalar(grid, first + done, count - done, index + done, offset + done);
}

namespace {

// What the conversion of one block shares between its pieces.
struct BlockJob {
    const std::int16_t* in;
    const ConversionGrid& grid;
    std::int32_t reached;
    const std::int32_t* keptIndex;  // null: the pieces walk their own steps
    const double* keptOffset;
    ConvertedSink& sink;
};

// Room for the work of one piece, on the stack of the thread converting it.
struct PieceRoom {
    std::int16_t values[kPiece];
    double forwardWide[kWideElements];
    double backwardWide[kWideElements];
};

// Outputs first .. first + n - 1 from their steps, handed to the sink.
void ConvertPiece(const BlockJob& job, std::int32_t first, std::int32_t n, const PieceSteps& steps,
                  PieceRoom& room) noexcept {
    const ConversionGrid& grid = job.grid;
    const std::int32_t nOut = grid.nOut;
    const std::int32_t reached = job.reached;
    const std::int16_t* in = job.in;
    const Shares shares{in, grid};
    // Outputs reached by both passes; the few at either end get one share or none.
    const std::int32_t from = std::clamp(std::max(1, nOut - reached) - first, 0, n);
    const std::int32_t to = std::clamp(std::min(reached, nOut - 1) - first, from, n);
    std::int16_t* values = room.values;
    const auto single = [&](std::int32_t c) {
        const std::int32_t i = first + c;
        if (i == nOut - 1) return in[grid.nIn - 1];
        if (i == 0) return in[0];
        double stored = 0.0;
        if (i < reached) stored = shares.StoredForward(i, steps.forwardIndex[c], steps.forwardOffset[c]);
        if (nOut - 1 - i < reached) {
            stored = shares.StoredSum(i, steps.backwardIndex[-c], steps.backwardOffset[-c], stored);
        }
        return static_cast<std::int16_t>(stored);
    };
    for (std::int32_t c = 0; c < from; ++c) values[c] = single(c);
    if (from < to) {
        // Elements j - 1 .. j of the forward steps, nIn - 1 - k .. nIn - k of the backward ones.
        const std::int32_t forwardFrom = steps.forwardIndex[from] - 1;
        const std::int32_t forwardTo = steps.forwardIndex[to - 1];
        const std::int32_t backwardFrom = grid.nIn - 1 - steps.backwardIndex[-from];
        const std::int32_t backwardTo = grid.nIn - steps.backwardIndex[-(to - 1)];
        const bool widened = Widen(in, forwardFrom, forwardTo, room.forwardWide) &&
                             Widen(in, backwardFrom, backwardTo, room.backwardWide);
        const WideInput wide{room.forwardWide, forwardFrom, room.backwardWide, backwardFrom};
        BothShares(ActiveVectorWidth(), shares, first, from, to, steps, widened ? &wide : nullptr, values);
    }
    for (std::int32_t c = to; c < n; ++c) values[c] = single(c);
    job.sink.Take(first, values, n);
}

// Steps first .. first + count - 1 into index and offset at their distance from first,
// where they lie inside the block.
void WalkRange(const BlockJob& job, std::int32_t first, std::int32_t count, std::int32_t* index,
               double* offset) noexcept {
    const std::int32_t from = std::max(first, 1);
    const std::int32_t to = std::min(first + count, job.reached);
    if (from < to) WalkSteps(job.grid, from, to - from, index + (from - first), offset + (from - first));
}

// Outputs from .. to - 1 (from even) in pieces, with the kept grid or walking each piece's
// forward and backward steps.
void ConvertRange(const BlockJob& job, std::int32_t from, std::int32_t to) noexcept {
    const std::int32_t nOut = job.grid.nOut;
    PieceRoom room;
    std::int32_t forwardIndex[kPiece];
    double forwardOffset[kPiece];
    std::int32_t backwardIndex[kPiece];
    double backwardOffset[kPiece];
    for (std::int32_t first = from; first < to; first += kPiece) {
        const std::int32_t n = std::min(kPiece, to - first);
        if (job.keptIndex != nullptr) {
            const std::size_t mirrored = static_cast<std::size_t>(nOut - 1 - first);
            ConvertPiece(job, first, n,
                         PieceSteps{job.keptIndex + first, job.keptOffset + first, job.keptIndex + mirrored,
                                    job.keptOffset + mirrored},
                         room);
            continue;
        }
        WalkRange(job, first, n, forwardIndex, forwardOffset);
        WalkRange(job, nOut - first - n, n, backwardIndex, backwardOffset);
        ConvertPiece(
            job, first, n,
            PieceSteps{forwardIndex, forwardOffset, backwardIndex + (n - 1), backwardOffset + (n - 1)}, room);
    }
}

// Without a kept grid, a piece near the start and its mirror piece near the end read the
// same two runs of steps, one forwards and one backwards: pair k is the piece at k * kPiece
// and the one ending shift + k * kPiece before the end, shift making it start at an even
// value. Walking both runs once, one step longer for the shift, serves both pieces.
struct MirroredPairs {
    std::int32_t shift;  // nOut % 2
    std::int32_t count;  // pairs that do not overlap
};

MirroredPairs PairsOf(const ConversionGrid& grid) noexcept {
    const std::int32_t shift = grid.nOut % 2;
    return MirroredPairs{shift, (grid.nOut - shift) / (2 * kPiece)};
}

void ConvertPairs(const BlockJob& job, const MirroredPairs& pairs, std::int32_t firstPair,
                  std::int32_t endPair) noexcept {
    const std::int32_t nOut = job.grid.nOut;
    const std::int32_t shift = pairs.shift;
    PieceRoom room;
    std::int32_t lowIndex[kPiece + 1];
    double lowOffset[kPiece + 1];
    std::int32_t highIndex[kPiece + 1];
    double highOffset[kPiece + 1];
    for (std::int32_t k = firstPair; k < endPair; ++k) {
        const std::int32_t low = k * kPiece;
        const std::int32_t high = nOut - shift - (k + 1) * kPiece;
        WalkRange(job, low, kPiece + shift, lowIndex, lowOffset);
        WalkRange(job, high, kPiece + shift, highIndex, highOffset);
        // The backward step of output low + c is high + shift + kPiece - 1 - c, and the other way round.
        const std::int32_t back = shift + kPiece - 1;
        ConvertPiece(job, low, kPiece, PieceSteps{lowIndex, lowOffset, highIndex + back, highOffset + back},
                     room);
        ConvertPiece(job, high, kPiece, PieceSteps{highIndex, highOffset, lowIndex + back, lowOffset + back},
                     room);
    }
}

// The outputs between the last pair's pieces, and the odd last value.
void ConvertUnpaired(const BlockJob& job, const MirroredPairs& pairs) noexcept {
    const std::int32_t nOut = job.grid.nOut;
    const std::int32_t middle = pairs.count * kPiece;
    ConvertRange(job, middle, nOut - pairs.shift - middle);
    if (pairs.shift != 0) ConvertRange(job, nOut - 1, nOut);
}

// Runs of pieces (kept grid) or of pairs (walked grid) per task when a conversion is
// shared out: long enough that a task costs far more than handing it out.
constexpr std::int32_t kPiecesPerTask = 16;
constexpr std::int32_t kPairsPerTask = 8;

class PieceTasks final : public PoolTask {
public:
    PieceTasks(const BlockJob& job, const MirroredPairs& pairs) : m_job(job), m_pairs(pairs) {}

    // Kept grid: runs of pieces. Walked grid: runs of pairs, and last the unpaired outputs.
    std::int32_t Count() const noexcept {
        if (m_job.keptIndex != nullptr) return (Pieces() + kPiecesPerTask - 1) / kPiecesPerTask;
        return (m_pairs.count + kPairsPerTask - 1) / kPairsPerTask + 1;
    }

    void Run(std::int32_t index) noexcept override {
        if (m_job.keptIndex != nullptr) {
            const std::int64_t from = std::int64_t{index} * kPiecesPerTask * kPiece;
            const std::int64_t to = std::min<std::int64_t>(m_job.grid.nOut, from + kPiecesPerTask * kPiece);
            return ConvertRange(m_job, static_cast<std::int32_t>(from), static_cast<std::int32_t>(to));
        }
        const std::int32_t firstPair = index * kPairsPerTask;
        if (firstPair >= m_pairs.count) return ConvertUnpaired(m_job, m_pairs);
        ConvertPairs(m_job, m_pairs, firstPair, std::min(m_pairs.count, firstPair + kPairsPerTask));
    }

private:
    std::int32_t Pieces() const noexcept {
        return static_cast<std::int32_t>((std::int64_t{m_job.grid.nOut} + kPiece - 1) / kPiece);
    }

    const BlockJob& m_job;
    MirroredPairs m_pairs;
};

}  // namespace

void ConvertPieces(const std::int16_t* in, const ConversionGrid& grid, std::int32_t reached,
                   const std::int32_t* keptIndex, const double* keptOffset, ConvertedSink& sink,
                   WorkerPool* workers) noexcept {
    const BlockJob job{in, grid, reached, keptIndex, keptOffset, sink};
    const MirroredPairs pairs = PairsOf(grid);
    PieceTasks tasks(job, pairs);
    if (workers != nullptr && workers->Threads() > 1 && tasks.Count() > 2)
        return workers->Run(tasks.Count(), tasks);
    if (keptIndex != nullptr) return ConvertRange(job, 0, grid.nOut);
    ConvertPairs(job, pairs, 0, pairs.count);
    ConvertUnpaired(job, pairs);
}

}  // namespace detail
}  // namespace dtmf

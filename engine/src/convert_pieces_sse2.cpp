// The conversion's pieces with SSE2, the baseline of every x86 build: two outputs and two
// steps at a time, four pairs widened at a time.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "conversion_kernels.h"

#if DTMF_HAVE_SSE2
namespace dtmf {
namespace detail {

namespace {

// Two truncated values from the low lanes of whole.
inline void StoreTwo(__m128i whole, std::int16_t* values) noexcept {
    const std::int32_t packed = _mm_cvtsi128_si32(_mm_packs_epi32(whole, whole));
    std::memcpy(values, &packed, sizeof packed);
}
inline void StoreTwo(__m128i whole, float* values) noexcept {
    _mm_storel_pi(reinterpret_cast<__m64*>(values), _mm_cvtepi32_ps(whole));
}

// Stores the pairs of four starts and steps.
inline void StorePairs(__m128i start, __m128i step, double* wide) noexcept {
    const __m128d startLow = _mm_cvtepi32_pd(start);
    const __m128d startHigh = _mm_cvtepi32_pd(_mm_shuffle_epi32(start, _MM_SHUFFLE(3, 2, 3, 2)));
    const __m128d stepLow = _mm_cvtepi32_pd(step);
    const __m128d stepHigh = _mm_cvtepi32_pd(_mm_shuffle_epi32(step, _MM_SHUFFLE(3, 2, 3, 2)));
    _mm_storeu_pd(wide, _mm_unpacklo_pd(startLow, stepLow));
    _mm_storeu_pd(wide + 2, _mm_unpackhi_pd(startLow, stepLow));
    _mm_storeu_pd(wide + 4, _mm_unpacklo_pd(startHigh, stepHigh));
    _mm_storeu_pd(wide + 6, _mm_unpackhi_pd(startHigh, stepHigh));
}

}  // namespace

// Two outputs at a time in the lanes of a vector. A pair with a lane that may truncate
// differently is noted and redone one output at a time after the loop, which keeps the
// rare redo out of the loop's registers.
template <typename Value>
void BothSharesSse2(const Shares& s, std::int32_t first, std::int32_t from, std::int32_t to,
                    const PieceSteps& steps, const WideInput& wide, Value* values) noexcept {
    const __m128d perCount = _mm_set1_pd(s.grid.perCount);
    const __m128d guard = _mm_set1_pd(kTruncationGuard);
    const __m128d two = _mm_set1_pd(2.0);
    // Locals, so that the stores below, which may alias anything, do not reload them.
    const double* forward = wide.forward - 2 * (1 + std::ptrdiff_t{wide.forwardBase});
    const double* backward = wide.backward - 2 * (std::ptrdiff_t{wide.backwardBase} - (s.grid.nIn - 1));
    const std::int32_t* forwardIndex = steps.forwardIndex;
    const double* forwardFraction = steps.forwardFraction;
    const std::int32_t* backwardIndex = steps.backwardIndex;
    const double* backwardFraction = steps.backwardFraction;
    std::int32_t redo[kValuesPerPiece / 2];
    std::int32_t redone = 0;
    std::int32_t c = from;
    __m128d weight = _mm_set_pd(s.grid.nOut - 2 - (first + c), s.grid.nOut - 1 - (first + c));
    __m128d position = _mm_set_pd(first + c + 1, first + c);
    for (; c + 2 <= to; c += 2) {
        // Forward: element j - 1 and the step to element j.
        const __m128d pair0 = _mm_loadu_pd(forward + 2 * std::ptrdiff_t{forwardIndex[c]});
        const __m128d pair1 = _mm_loadu_pd(forward + 2 * std::ptrdiff_t{forwardIndex[c + 1]});
        const __m128d previous = _mm_unpacklo_pd(pair0, pair1);
        const __m128d difference = _mm_unpackhi_pd(pair0, pair1);
        const __m128d along = _mm_mul_pd(_mm_loadu_pd(forwardFraction + c), difference);
        const __m128d share = _mm_mul_pd(_mm_mul_pd(weight, perCount), _mm_add_pd(previous, along));
        const __m128i forwardUpper = _mm_cvttpd_epi32(_mm_add_pd(share, guard));
        const __m128i forwardLower = _mm_cvttpd_epi32(_mm_sub_pd(share, guard));
        const __m128d stored = _mm_cvtepi32_pd(forwardUpper);

        // Backward: element nIn - k and the step to element nIn - 1 - k, the steps stored in
        // descending order.
        const __m128d backPair0 = _mm_loadu_pd(backward - 2 * std::ptrdiff_t{backwardIndex[-c]});
        const __m128d backPair1 = _mm_loadu_pd(backward - 2 * std::ptrdiff_t{backwardIndex[-c - 1]});
        const __m128d backPrevious = _mm_unpacklo_pd(backPair0, backPair1);
        const __m128d backDifference = _mm_unpackhi_pd(backPair0, backPair1);
        const __m128d backFractions = _mm_loadu_pd(backwardFraction - c - 1);
        const __m128d backAlong = _mm_mul_pd(_mm_shuffle_pd(backFractions, backFractions, 1), backDifference);
        const __m128d backShare =
            _mm_mul_pd(_mm_mul_pd(position, perCount), _mm_add_pd(backPrevious, backAlong));
        // The guard goes onto the backward share before the stored one is added, off the
        // path that waits for it.
        const __m128i upper = _mm_cvttpd_epi32(_mm_add_pd(stored, _mm_add_pd(backShare, guard)));
        const __m128i lower = _mm_cvttpd_epi32(_mm_add_pd(stored, _mm_sub_pd(backShare, guard)));
        // Only the low two lanes of each conversion carry values.
        const __m128i same =
            _mm_and_si128(_mm_cmpeq_epi32(forwardUpper, forwardLower), _mm_cmpeq_epi32(upper, lower));
        if ((_mm_movemask_epi8(same) & 0xFF) != 0xFF) redo[redone++] = c;
        StoreTwo(upper, values + c);
        weight = _mm_sub_pd(weight, two);
        position = _mm_add_pd(position, two);
    }
    for (std::int32_t r = 0; r < redone; ++r) BothSharesScalar(s, first, redo[r], redo[r] + 2, steps, values);
    BothSharesScalar(s, first, c, to, steps, values);
}

// The walk of WalkSteps, two steps at a time and without a loop: the estimate t / dtIn
// lies within a few units in the last place of the true quotient, so the index nearest
// to it is the least index, or one below it; the walk's own comparison tells which.
std::int32_t WalkStepsSse2(const ConversionGrid& grid, std::int32_t first, std::int32_t count,
                           std::int32_t* index, double* fraction) noexcept {
    const __m128d dtIn = _mm_set1_pd(grid.dtIn);
    const __m128d dtOut = _mm_set1_pd(grid.dtOut);
    const __m128d perDtIn = _mm_set1_pd(grid.perDtIn);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d two = _mm_set1_pd(2.0);
    __m128d step = _mm_set_pd(first + 1.0, first);
    std::int32_t c = 0;
    for (; c + 2 <= count; c += 2) {
        const __m128d t = _mm_mul_pd(step, dtOut);
        // Rounded to the nearest index; the estimate is not negative.
        const __m128d nearest = _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(t, perDtIn), half)));
        // j * dtIn - t >= 0, as the walk tests it: then j - 1 is nearest - 1, else nearest.
        const __m128d reaches = _mm_cmpge_pd(_mm_sub_pd(_mm_mul_pd(nearest, dtIn), t), _mm_setzero_pd());
        const __m128d before = _mm_sub_pd(nearest, _mm_and_pd(reaches, one));
        const __m128d offset = _mm_sub_pd(t, _mm_mul_pd(before, dtIn));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(index + c), _mm_cvttpd_epi32(_mm_add_pd(before, one)));
        _mm_storeu_pd(fraction + c, _mm_mul_pd(offset, perDtIn));
        step = _mm_add_pd(step, two);
    }
    return c;
}

std::int32_t WidenSse2(const std::int16_t* in, std::int32_t from, std::int32_t end, bool backward,
                       double* wide) noexcept {
    std::int32_t e = from;
    // Four pairs read elements e .. e + 4.
    for (; e + 4 <= end; e += 4) {
        const __m128i elements = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + e));
        const __m128i nexts = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + e + 1));
        const __m128i element = _mm_srai_epi32(_mm_unpacklo_epi16(elements, elements), 16);
        const __m128i next = _mm_srai_epi32(_mm_unpacklo_epi16(nexts, nexts), 16);
        double* out = wide + 2 * (e - from);
        if (backward) {
            StorePairs(next, _mm_sub_epi32(element, next), out);
        } else {
            StorePairs(element, _mm_sub_epi32(next, element), out);
        }
    }
    return e;
}

template void BothSharesSse2(const Shares&, std::int32_t, std::int32_t, std::int32_t, const PieceSteps&,
                             const WideInput&, std::int16_t*) noexcept;
template void BothSharesSse2(const Shares&, std::int32_t, std::int32_t, std::int32_t, const PieceSteps&,
                             const WideInput&, float*) noexcept;

}  // namespace detail
}  // namespace dtmf
#endif

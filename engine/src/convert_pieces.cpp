// The conversion one piece at a time. Both passes of the conversion walk the same
// grid: output i takes its forward share from step i and its backward share from step
// nOut - 1 - i, so each output is finished at once and handed on while it is still in
// the cache. Products by reciprocals differ from the quotients as written by a few
// units in the last place; a share that lands so close to a non-zero integer that the
// two might truncate differently is redone as written.
#include "convert_pieces.h"

#include <algorithm>
#include <cstring>

#include "dtmf/simd_targets.h"
#include "dtmf/vector_width.h"

namespace dtmf {
namespace detail {
namespace {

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
// Two outputs at a time in the lanes of a vector. A pair with a lane that may truncate
// differently is noted and redone one output at a time after the loop, which keeps the
// rare redo out of the loop's registers.
// Two truncated values from the low lanes of whole.
inline void StoreTwo(__m128i whole, std::int16_t* values) noexcept {
    const std::int32_t packed = _mm_cvtsi128_si32(_mm_packs_epi32(whole, whole));
    std::memcpy(values, &packed, sizeof packed);
}
inline void StoreTwo(__m128i whole, float* values) noexcept {
    _mm_storel_pi(reinterpret_cast<__m64*>(values), _mm_cvtepi32_ps(whole));
}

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
// Four truncated values, integers of 16 bits, from upper: exact as floats too.
DTMF_TARGET_AVX2 inline void StoreFour(__m256d upper, std::int16_t* values) noexcept {
    const __m128i whole = _mm256_cvttpd_epi32(upper);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(values), _mm_packs_epi32(whole, whole));
}
DTMF_TARGET_AVX2 inline void StoreFour(__m256d upper, float* values) noexcept {
    _mm_storeu_ps(values, _mm256_cvtpd_ps(upper));
}

template <typename Value>
DTMF_TARGET_AVX2 void BothSharesAvx2(const Shares& s, std::int32_t first, std::int32_t from, std::int32_t to,
                                     const PieceSteps& steps, const WideInput& wide, Value* values) noexcept {
    const __m256d perCount = _mm256_set1_pd(s.grid.perCount);
    const __m256d guard = _mm256_set1_pd(kTruncationGuard);
    const __m256d four = _mm256_set1_pd(4.0);
    // Locals, so that the stores below, which may alias anything, do not reload them.
    const double* forward = wide.forward - 2 * (1 + std::ptrdiff_t{wide.forwardBase});
    const double* backward = wide.backward - 2 * (std::ptrdiff_t{wide.backwardBase} - (s.grid.nIn - 1));
    const std::int32_t* forwardIndex = steps.forwardIndex;
    const double* forwardFraction = steps.forwardFraction;
    const std::int32_t* backwardIndex = steps.backwardIndex;
    const double* backwardFraction = steps.backwardFraction;
    constexpr int kTruncate = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    std::int32_t redo[kValuesPerPiece / 4];
    std::int32_t redone = 0;
    std::int32_t c = from;
    const double firstWeight = s.grid.nOut - 1 - (first + c);
    const double firstPosition = first + c;
    __m256d weight = _mm256_setr_pd(firstWeight, firstWeight - 1, firstWeight - 2, firstWeight - 3);
    __m256d position = _mm256_setr_pd(firstPosition, firstPosition + 1, firstPosition + 2, firstPosition + 3);
    for (; c + 4 <= to; c += 4) {
        // Forward: element j - 1 and the step to element j.
        const std::int32_t* j = forwardIndex + c;
        __m256d previous, difference;
        LoadPairs(forward + 2 * std::ptrdiff_t{j[0]}, forward + 2 * std::ptrdiff_t{j[1]},
                  forward + 2 * std::ptrdiff_t{j[2]}, forward + 2 * std::ptrdiff_t{j[3]}, previous,
                  difference);
        const __m256d along = _mm256_mul_pd(_mm256_loadu_pd(forwardFraction + c), difference);
        const __m256d share = _mm256_mul_pd(_mm256_mul_pd(weight, perCount), _mm256_add_pd(previous, along));
        // Truncated in double: the same integers as through int32, for these magnitudes.
        const __m256d stored = _mm256_round_pd(_mm256_add_pd(share, guard), kTruncate);
        const __m256d forwardLower = _mm256_round_pd(_mm256_sub_pd(share, guard), kTruncate);

        // Backward: element nIn - k and the step to element nIn - 1 - k, the steps stored in
        // descending order.
        const std::int32_t* k = backwardIndex - c;
        __m256d backPrevious, backDifference;
        LoadPairs(backward - 2 * std::ptrdiff_t{k[0]}, backward - 2 * std::ptrdiff_t{k[-1]},
                  backward - 2 * std::ptrdiff_t{k[-2]}, backward - 2 * std::ptrdiff_t{k[-3]}, backPrevious,
                  backDifference);
        const __m256d backFraction =
            _mm256_permute4x64_pd(_mm256_loadu_pd(backwardFraction - c - 3), _MM_SHUFFLE(0, 1, 2, 3));
        const __m256d backShare =
            _mm256_mul_pd(_mm256_mul_pd(position, perCount),
                          _mm256_add_pd(backPrevious, _mm256_mul_pd(backFraction, backDifference)));
        // The guard goes onto the backward share before the stored one is added, off the
        // path that waits for it.
        const __m256d upper =
            _mm256_round_pd(_mm256_add_pd(stored, _mm256_add_pd(backShare, guard)), kTruncate);
        const __m256d lower =
            _mm256_round_pd(_mm256_add_pd(stored, _mm256_sub_pd(backShare, guard)), kTruncate);
        const __m256d same = _mm256_and_pd(_mm256_cmp_pd(stored, forwardLower, _CMP_EQ_OQ),
                                           _mm256_cmp_pd(upper, lower, _CMP_EQ_OQ));
        if (_mm256_movemask_pd(same) != 0xF) redo[redone++] = c;
        StoreFour(upper, values + c);
        weight = _mm256_sub_pd(weight, four);
        position = _mm256_add_pd(position, four);
    }
    for (std::int32_t r = 0; r < redone; ++r) BothSharesScalar(s, first, redo[r], redo[r] + 4, steps, values);
    BothSharesScalar(s, first, c, to, steps, values);
}

// The walk of WalkStepsSse2, four steps at a time.
DTMF_TARGET_AVX2 std::int32_t WalkStepsAvx2(const ConversionGrid& grid, std::int32_t first,
                                            std::int32_t count, std::int32_t* index,
                                            double* fraction) noexcept {
    const __m256d dtIn = _mm256_set1_pd(grid.dtIn);
    const __m256d dtOut = _mm256_set1_pd(grid.dtOut);
    const __m256d perDtIn = _mm256_set1_pd(grid.perDtIn);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d four = _mm256_set1_pd(4.0);
    constexpr int kNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    __m256d step = _mm256_setr_pd(first, first + 1.0, first + 2.0, first + 3.0);
    std::int32_t c = 0;
    for (; c + 4 <= count; c += 4) {
        const __m256d t = _mm256_mul_pd(step, dtOut);
        const __m256d nearest = _mm256_round_pd(_mm256_mul_pd(t, perDtIn), kNearest);
        const __m256d reaches =
            _mm256_cmp_pd(_mm256_sub_pd(_mm256_mul_pd(nearest, dtIn), t), _mm256_setzero_pd(), _CMP_GE_OQ);
        const __m256d before = _mm256_sub_pd(nearest, _mm256_and_pd(reaches, one));
        const __m256d offset = _mm256_sub_pd(t, _mm256_mul_pd(before, dtIn));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(index + c),
                         _mm256_cvttpd_epi32(_mm256_add_pd(before, one)));
        _mm256_storeu_pd(fraction + c, _mm256_mul_pd(offset, perDtIn));
        step = _mm256_add_pd(step, four);
    }
    return c;
}
#endif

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

#if DTMF_HAVE_SSE2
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
#endif

#if DTMF_HAVE_AVX2
// Stores the pairs of four starts and steps.
DTMF_TARGET_AVX2 inline void StorePairsAvx2(__m128i start, __m128i step, double* wide) noexcept {
    const __m256d starts = _mm256_cvtepi32_pd(start);
    const __m256d steps = _mm256_cvtepi32_pd(step);
    const __m256d low = _mm256_unpacklo_pd(starts, steps);   // pairs 0 and 2
    const __m256d high = _mm256_unpackhi_pd(starts, steps);  // pairs 1 and 3
    _mm256_storeu_pd(wide, _mm256_permute2f128_pd(low, high, 0x20));
    _mm256_storeu_pd(wide + 4, _mm256_permute2f128_pd(low, high, 0x31));
}

DTMF_TARGET_AVX2 std::int32_t WidenAvx2(const std::int16_t* in, std::int32_t from, std::int32_t end,
                                        bool backward, double* wide) noexcept {
    std::int32_t e = from;
    // Eight pairs read elements e .. e + 8.
    for (; e + 8 <= end; e += 8) {
        const __m256i element =
            _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + e)));
        const __m256i next =
            _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + e + 1)));
        const __m256i start = backward ? next : element;
        const __m256i step = backward ? _mm256_sub_epi32(element, next) : _mm256_sub_epi32(next, element);
        double* out = wide + 2 * (e - from);
        StorePairsAvx2(_mm256_castsi256_si128(start), _mm256_castsi256_si128(step), out);
        StorePairsAvx2(_mm256_extracti128_si256(start, 1), _mm256_extracti128_si256(step, 1), out + 8);
    }
    return e;
}
#endif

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

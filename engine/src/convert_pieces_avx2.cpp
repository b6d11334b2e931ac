// The conversion's pieces with AVX2, for processors that have it: four outputs and four
// steps at a time, eight pairs widened at a time.
#include <cstddef>
#include <cstdint>

#include "conversion_kernels.h"

#if DTMF_HAVE_AVX2
namespace dtmf {
namespace detail {

namespace {

// (a0, b0), (a1, b1), (a2, b2), (a3, b3) become (a0, a1, a2, a3) and (b0, b1, b2, b3).
DTMF_TARGET_AVX2 inline void LoadPairs(const double* p0, const double* p1, const double* p2, const double* p3,
                                       __m256d& a, __m256d& b) noexcept {
    const __m256d even = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p0)), _mm_loadu_pd(p2), 1);
    const __m256d odd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p1)), _mm_loadu_pd(p3), 1);
    a = _mm256_unpacklo_pd(even, odd);
    b = _mm256_unpackhi_pd(even, odd);
}

// Four truncated values, integers of 16 bits, from upper: exact as floats too.
DTMF_TARGET_AVX2 inline void StoreFour(__m256d upper, std::int16_t* values) noexcept {
    const __m128i whole = _mm256_cvttpd_epi32(upper);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(values), _mm_packs_epi32(whole, whole));
}
DTMF_TARGET_AVX2 inline void StoreFour(__m256d upper, float* values) noexcept {
    _mm_storeu_ps(values, _mm256_cvtpd_ps(upper));
}

// Stores the pairs of four starts and steps.
DTMF_TARGET_AVX2 inline void StorePairsAvx2(__m128i start, __m128i step, double* wide) noexcept {
    const __m256d starts = _mm256_cvtepi32_pd(start);
    const __m256d steps = _mm256_cvtepi32_pd(step);
    const __m256d low = _mm256_unpacklo_pd(starts, steps);   // pairs 0 and 2
    const __m256d high = _mm256_unpackhi_pd(starts, steps);  // pairs 1 and 3
    _mm256_storeu_pd(wide, _mm256_permute2f128_pd(low, high, 0x20));
    _mm256_storeu_pd(wide + 4, _mm256_permute2f128_pd(low, high, 0x31));
}

}  // namespace

// Four outputs at a time. A quadruple with a lane that may truncate differently is
// noted and redone one output at a time after the loop, which keeps the rare redo out
// of the loop's registers.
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

template void BothSharesAvx2(const Shares&, std::int32_t, std::int32_t, std::int32_t, const PieceSteps&,
                             const WideInput&, std::int16_t*) noexcept;
template void BothSharesAvx2(const Shares&, std::int32_t, std::int32_t, std::int32_t, const PieceSteps&,
                             const WideInput&, float*) noexcept;

}  // namespace detail
}  // namespace dtmf
#endif

// The dot product of four-sample groups in a fixed order: two vector sums, of the even groups and
// of the odd ones, each four partial sums, one per lane; the two added, then the lanes pairwise,
// so that the vector and plain loops give the same bits. (Two sums, so that one addition need not
// wait for the last.)
#pragma once

#include <cstddef>

#include "dtmf/simd_targets.h"

namespace dtmf::detail {

// `count` must be a multiple of four.
inline float FixedOrderDot(const float* x, const float* taps, std::size_t count) {
#if DTMF_HAVE_SSE2
    __m128 even = _mm_setzero_ps();
    __m128 odd = _mm_setzero_ps();
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        even = _mm_add_ps(even, _mm_mul_ps(_mm_loadu_ps(x + i), _mm_loadu_ps(taps + i)));
        odd = _mm_add_ps(odd, _mm_mul_ps(_mm_loadu_ps(x + i + 4), _mm_loadu_ps(taps + i + 4)));
    }
    if (i < count) even = _mm_add_ps(even, _mm_mul_ps(_mm_loadu_ps(x + i), _mm_loadu_ps(taps + i)));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_add_ps(even, odd));
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
#else
    float even[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float odd[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            even[lane] = even[lane] + x[i + lane] * taps[i + lane];
            odd[lane] = odd[lane] + x[i + 4 + lane] * taps[i + 4 + lane];
        }
    }
    if (i < count) {
        for (std::size_t lane = 0; lane < 4; ++lane) even[lane] = even[lane] + x[i + lane] * taps[i + lane];
    }
    float lanes[4];
    for (std::size_t lane = 0; lane < 4; ++lane) lanes[lane] = even[lane] + odd[lane];
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
#endif
}

}  // namespace dtmf::detail

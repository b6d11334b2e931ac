// The dot product of four-sample groups in a fixed order: four partial sums, one per lane, added
// pairwise at the end, so that the vector and plain loops give the same bits.
#pragma once

#include <cstddef>

#include "simd_targets.h"

namespace dtmf::detail {

// `count` must be a multiple of four.
inline float FixedOrderDot(const float* x, const float* taps, std::size_t count) {
#if DTMF_HAVE_SSE2
    __m128 sum = _mm_setzero_ps();
    for (std::size_t i = 0; i < count; i += 4) {
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(x + i), _mm_loadu_ps(taps + i)));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, sum);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
#else
    float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < count; i += 4) {
        for (std::size_t lane = 0; lane < 4; ++lane) lanes[lane] = lanes[lane] + x[i + lane] * taps[i + lane];
    }
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
#endif
}

}  // namespace dtmf::detail

// The bank's passes with SSE2, two recurrences to a register.
#include <cstddef>

#include "goertzel_passes.h"

#if DTMF_HAVE_SSE2
namespace dtmf::detail::sse2 {
namespace {

// Runs 2 * Vectors recurrences from a zero state, reading and writing that many elements even
// where the last lanes are padding. An empty segment stores zeros.
template <int Vectors>
void BlockSse2(const double* x, std::size_t count, const double* c, double* s1Out, double* s2Out) {
    __m128d coefficient[Vectors];
    __m128d s1[Vectors];
    __m128d s2[Vectors];
    for (int v = 0; v < Vectors; ++v) {
        coefficient[v] = _mm_loadu_pd(c + 2 * v);
        s1[v] = _mm_setzero_pd();
        s2[v] = _mm_setzero_pd();
    }
    for (std::size_t i = 0; i < count; ++i) {
        const __m128d sample = _mm_set1_pd(x[i]);
        for (int v = 0; v < Vectors; ++v) {
            const __m128d s0 = _mm_sub_pd(_mm_add_pd(sample, _mm_mul_pd(coefficient[v], s1[v])), s2[v]);
            // The old s1 must move to s2 before s0 replaces it.
            s2[v] = s1[v];
            s1[v] = s0;
        }
    }
    for (int v = 0; v < Vectors; ++v) {
        _mm_storeu_pd(s1Out + 2 * v, s1[v]);
        _mm_storeu_pd(s2Out + 2 * v, s2[v]);
    }
}

}  // namespace

// There is no pass of 10, so 9 or 10 lanes left take the one of 12, while 14 run as 12 and then 2.
GoertzelPass NextPass(std::size_t left) {
    if (left > 8) return {12, BlockSse2<6>};
    if (left > 6) return {8, BlockSse2<4>};
    if (left > 4) return {6, BlockSse2<3>};
    if (left > 2) return {4, BlockSse2<2>};
    return {2, BlockSse2<1>};
}

}  // namespace dtmf::detail::sse2
#endif

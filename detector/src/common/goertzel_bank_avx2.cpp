// The bank's passes with AVX2, four recurrences to a register.
#include <cstddef>

#include "goertzel_passes.h"

#if DTMF_HAVE_AVX2
namespace dtmf::detail::avx2 {
namespace {

// Runs 4 * Vectors recurrences together over the whole segment. The register count is a
// compile-time constant, so the inner loops have a fixed length. The coefficients and both outputs
// need 4 * Vectors elements each, padding included.
template <int Vectors>
DTMF_TARGET_AVX2 void BlockAvx2(const double* x, std::size_t count, const double* c, double* s1Out,
                                double* s2Out) {
    __m256d coefficient[Vectors];
    __m256d s1[Vectors];
    __m256d s2[Vectors];
    for (int v = 0; v < Vectors; ++v) {
        coefficient[v] = _mm256_loadu_pd(c + 4 * v);
        s1[v] = _mm256_setzero_pd();
        s2[v] = _mm256_setzero_pd();
    }
    for (std::size_t i = 0; i < count; ++i) {
        const __m256d sample = _mm256_broadcast_sd(x + i);
        for (int v = 0; v < Vectors; ++v) {
            // Multiply and add stay separate: a fused operation would round once instead of twice
            // and could change the last bits.
            const __m256d s0 =
                _mm256_sub_pd(_mm256_add_pd(sample, _mm256_mul_pd(coefficient[v], s1[v])), s2[v]);
            s2[v] = s1[v];
            s1[v] = s0;
        }
    }
    for (int v = 0; v < Vectors; ++v) {
        _mm256_storeu_pd(s1Out + 4 * v, s1[v]);
        _mm256_storeu_pd(s2Out + 4 * v, s2[v]);
    }
}

}  // namespace

// Picks the narrowest pass that covers what is left, up to 32 lanes: 40 lanes run as 32 and then
// 8.
GoertzelPass NextPass(std::size_t left) {
    if (left > 28) return {32, BlockAvx2<8>};
    if (left > 24) return {28, BlockAvx2<7>};
    if (left > 20) return {24, BlockAvx2<6>};
    if (left > 16) return {20, BlockAvx2<5>};
    if (left > 12) return {16, BlockAvx2<4>};
    if (left > 8) return {12, BlockAvx2<3>};
    if (left > 4) return {8, BlockAvx2<2>};
    return {4, BlockAvx2<1>};
}

}  // namespace dtmf::detail::avx2
#endif

#include "goertzel_bank.h"

#include <algorithm>

#include "dtmf/simd_targets.h"
#include "dtmf/vector_width.h"

namespace dtmf::detail {
namespace {

// Passes of as many recurrences as stay in registers.
#if !DTMF_HAVE_SSE2
constexpr std::size_t kScalarLanes = 8;
#endif

#if !DTMF_HAVE_SSE2
void BlockScalar(const double* x, std::size_t count, const double* c, double* s1Out, double* s2Out) {
    double s1[kScalarLanes] = {};
    double s2[kScalarLanes] = {};
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t lane = 0; lane < kScalarLanes; ++lane) {
            const double s0 = x[i] + c[lane] * s1[lane] - s2[lane];
            s2[lane] = s1[lane];
            s1[lane] = s0;
        }
    }
    std::copy(s1, s1 + kScalarLanes, s1Out);
    std::copy(s2, s2 + kScalarLanes, s2Out);
}
#endif

#if DTMF_HAVE_SSE2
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
            s2[v] = s1[v];
            s1[v] = s0;
        }
    }
    for (int v = 0; v < Vectors; ++v) {
        _mm_storeu_pd(s1Out + 2 * v, s1[v]);
        _mm_storeu_pd(s2Out + 2 * v, s2[v]);
    }
}
#endif

#if DTMF_HAVE_AVX2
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
#endif

// The lanes of one pass, and the pass's recurrences run over the segment.
struct Pass {
    std::size_t lanes;
    void (*run)(const double*, std::size_t, const double*, double*, double*);
};

Pass NextPass(std::size_t left) {
#if DTMF_HAVE_AVX2
    if (ActiveVectorWidth() == VectorWidth::Avx2) {
        if (left > 28) return {32, BlockAvx2<8>};
        if (left > 24) return {28, BlockAvx2<7>};
        if (left > 20) return {24, BlockAvx2<6>};
        if (left > 16) return {20, BlockAvx2<5>};
        if (left > 12) return {16, BlockAvx2<4>};
        if (left > 8) return {12, BlockAvx2<3>};
        if (left > 4) return {8, BlockAvx2<2>};
        return {4, BlockAvx2<1>};
    }
#endif
#if DTMF_HAVE_SSE2
    if (left > 8) return {12, BlockSse2<6>};
    if (left > 6) return {8, BlockSse2<4>};
    if (left > 4) return {6, BlockSse2<3>};
    if (left > 2) return {4, BlockSse2<2>};
    return {2, BlockSse2<1>};
#else
    (void)left;
    return {kScalarLanes, BlockScalar};
#endif
}

}  // namespace

void GoertzelBank::Powers(const double* x, std::size_t count, const std::vector<double>& coefficients,
                          std::vector<double>& powers) {
    const std::size_t lanes = coefficients.size();
    // Room for the widest pass past the last lane; the lanes padded with zeros are dropped.
    m_coefficients.assign(lanes + 32, 0.0);
    std::copy(coefficients.begin(), coefficients.end(), m_coefficients.begin());
    m_s1.resize(m_coefficients.size());
    m_s2.resize(m_coefficients.size());
    for (std::size_t done = 0; done < lanes;) {
        const Pass pass = NextPass(lanes - done);
        pass.run(x, count, m_coefficients.data() + done, m_s1.data() + done, m_s2.data() + done);
        done += pass.lanes;
    }
    powers.resize(lanes);
    for (std::size_t k = 0; k < lanes; ++k) {
        const double c = coefficients[k];
        powers[k] = m_s1[k] * m_s1[k] + m_s2[k] * m_s2[k] - c * m_s1[k] * m_s2[k];
    }
}

}  // namespace dtmf::detail

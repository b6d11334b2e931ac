// The fast analysis with AVX2, for processors that have it: the layout of the SSE2 set,
// each rotation, scaling and weighting formed in one 256-bit register of doubles, and the
// floor bound's partial sums eight to a register.
#include <cstddef>
#include <cstdint>

#include "analysis_kernels.h"
#include "transform_lanes.h"

#if DTMF_HAVE_AVX2
namespace dtmf {
namespace detail {
namespace avx2 {
namespace {

#define DTMF_PASS_TARGET DTMF_TARGET_AVX2
#include "transform_pass.inc"
#undef DTMF_PASS_TARGET

DTMF_TARGET_AVX2 void WeightedGather(const float* samples, float* scratch, const AnalysisTables& t) noexcept {
    for (std::int32_t k = 0; k < kWindowLength; k += kLanes) {
        const __m128 v = _mm_loadu_ps(samples + t.gatherSource[static_cast<std::size_t>(k)]);
        const __m256d product = _mm256_mul_pd(_mm256_cvtps_pd(v), _mm256_loadu_pd(t.gatherWeight.data() + k));
        _mm_storeu_ps(scratch + k, _mm256_cvtpd_ps(product));
    }
}

DTMF_TARGET_AVX2 void LeadingPasses(float* x, const TransformPlan& plan, const AnalysisTables& t) noexcept {
    for (std::int32_t pass = 0; pass < kLastPass; ++pass) {
        Pass<QuadLanesAvx2>(QuarterVectors{x}, kQuarter, pass, plan.units[static_cast<std::size_t>(pass)], t);
    }
}

DTMF_TARGET_AVX2 void BinPowersOfQuadruples(const float* x, const AnalysisTables& t, float* powers) noexcept {
    QuadrupleBinPowers<QuadLanesAvx2>(x, kLanes, t, powers);
}

DTMF_TARGET_AVX2 void SegmentMagnitudes(const float* samples, std::int32_t step, std::int32_t count,
                                        float* sums) noexcept {
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    for (std::int32_t s = 0; s < count; ++s) {
        const float* segment = samples + static_cast<std::ptrdiff_t>(s) * step;
        __m256 lanes = _mm256_setzero_ps();
        for (std::int32_t i = 0; i < step; i += kSegmentLanes) {
            lanes = _mm256_add_ps(lanes, _mm256_andnot_ps(signBit, _mm256_loadu_ps(segment + i)));
        }
        float partial[kSegmentLanes];
        _mm256_storeu_ps(partial, lanes);
        sums[s] = SumPartials(partial);
    }
}

// The partial sums of the portable loop, eight in each of two registers.
DTMF_TARGET_AVX2 double WeightedMagnitudes(const float* samples, const float* weights, std::int32_t from,
                                           std::int32_t to) noexcept {
    constexpr std::int32_t kHalf = kBoundLanes / 2;
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    __m256 low = _mm256_setzero_ps();
    __m256 high = _mm256_setzero_ps();
    for (std::int32_t i = from; i < to; i += kBoundLanes) {
        const __m256 lowMagnitudes = _mm256_andnot_ps(signBit, _mm256_loadu_ps(samples + i));
        const __m256 highMagnitudes = _mm256_andnot_ps(signBit, _mm256_loadu_ps(samples + i + kHalf));
        low = _mm256_add_ps(low, _mm256_mul_ps(_mm256_loadu_ps(weights + i), lowMagnitudes));
        high = _mm256_add_ps(high, _mm256_mul_ps(_mm256_loadu_ps(weights + i + kHalf), highMagnitudes));
    }
    float partial[kBoundLanes];
    _mm256_storeu_ps(partial, low);
    _mm256_storeu_ps(partial + kHalf, high);
    double sum = 0.0;
    for (const float p : partial) sum += p;
    return sum;
}

}  // namespace

const AnalysisKernels kAnalysisKernels = {
    WeightedGather, LeadingPasses, BinPowersOfQuadruples, SegmentMagnitudes, WeightedMagnitudes, PairedPowers,
};

}  // namespace avx2
}  // namespace detail
}  // namespace dtmf
#endif

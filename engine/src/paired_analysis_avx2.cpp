// Two windows' transforms side by side in the AVX2 registers: the single-precision
// operations fill all eight lanes, four for each window, and the rotations of both share
// the loop that drives them.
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

constexpr std::int32_t kPairStride = 2 * kLanes;

// The weighting and the permutation of both windows into the paired layout: the gather
// of the single-window path, each quadruple placed beside the other window's.
DTMF_TARGET_AVX2 void PairedGather(const float* first, const float* second, float* scratch,
                                   const AnalysisTables& t) noexcept {
    for (std::int32_t k = 0; k < kWindowLength; k += kLanes) {
        const std::int32_t source = t.gatherSource[static_cast<std::size_t>(k)];
        const __m256d weight = _mm256_loadu_pd(t.gatherWeight.data() + k);
        const __m128 a = _mm_loadu_ps(first + source);
        const __m128 b = _mm_loadu_ps(second + source);
        const __m128 weightedA = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(a), weight));
        const __m128 weightedB = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(b), weight));
        _mm256_storeu_ps(scratch + 2 * k, OctLanesAvx2::Join(weightedA, weightedB));
    }
}

}  // namespace

DTMF_TARGET_AVX2 void PairedPowers(const float* first, const float* second, float* scratch,
                                   const AnalysisTables& t, DecisionPowers& firstPowers,
                                   DecisionPowers& secondPowers) noexcept {
    PairedGather(first, second, scratch, t);
    for (std::int32_t pass = 0; pass < kTransformPasses - 1; ++pass) {
        Pass<OctLanesAvx2>(PairedVectors{scratch}, kQuarter, pass,
                           t.decisionPlan.units[static_cast<std::size_t>(pass)], t);
    }
    QuadrupleBinPowers<QuadLanesAvx2>(scratch, kPairStride, t, firstPowers.data());
    QuadrupleBinPowers<QuadLanesAvx2>(scratch + kLanes, kPairStride, t, secondPowers.data());
}

}  // namespace avx2
}  // namespace detail
}  // namespace dtmf
#endif

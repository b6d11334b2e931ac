// Two windows analysed at once. A window's transform fills the four lanes of a vector
// of doubles, so with AVX2 the single-precision part of it uses half of each register:
// two windows side by side fill them, and their rotations share the loop that drives
// them. Each lane still runs its own window's operations in their order.
#include <array>
#include <cstddef>
#include <cstdint>

#include "dtmf/fast_analysis.h"
#include "dtmf/simd_targets.h"
#include "transform_lanes.h"
#include "dtmf/vector_width.h"

namespace dtmf {
namespace detail {
namespace {

#if DTMF_HAVE_AVX2
namespace avx2 {
#define DTMF_PASS_TARGET DTMF_TARGET_AVX2
#include "transform_pass.inc"
#undef DTMF_PASS_TARGET
}  // namespace avx2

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

DTMF_TARGET_AVX2 void PairedPowers(const float* first, const float* second, float* scratch,
                                   const AnalysisTables& t, DecisionPowers& firstPowers,
                                   DecisionPowers& secondPowers) noexcept {
    PairedGather(first, second, scratch, t);
    for (std::int32_t pass = 0; pass < kTransformPasses - 1; ++pass) {
        avx2::Pass<OctLanesAvx2>(PairedVectors{scratch}, kQuarter, pass,
                                 t.decisionPlan.units[static_cast<std::size_t>(pass)], t);
    }
    avx2::QuadrupleBinPowers<QuadLanesAvx2>(scratch, kPairStride, t, firstPowers.data());
    avx2::QuadrupleBinPowers<QuadLanesAvx2>(scratch + kLanes, kPairStride, t, secondPowers.data());
}
#endif

}  // namespace

void DecidingLevelsOfPair(const float* first, const float* second, float* scratch, BinLevels& firstLevels,
                          BinLevels& secondLevels) noexcept {
#if DTMF_HAVE_AVX2
    const AnalysisTables& t = Tables();
    if (t.floorPowerChecked && ActiveVectorWidth() == VectorWidth::Avx2) {
        DecisionPowers firstPowers;
        DecisionPowers secondPowers;
        PairedPowers(first, second, scratch, t, firstPowers, secondPowers);
        DecidingLevelsFromPowers(firstPowers, firstLevels);
        DecidingLevelsFromPowers(secondPowers, secondLevels);
        return;
    }
#endif
    // Four lanes hold one window already: one after the other costs the same.
    DecidingLevels(first, scratch, firstLevels);
    DecidingLevels(second, scratch, secondLevels);
}

}  // namespace detail
}  // namespace dtmf

// The fast analysis with SSE2, the baseline of every x86 build: the window's four quarters
// interleaved, so that the leading passes run on all four at once.
#include <cstddef>
#include <cstdint>

#include "analysis_kernels.h"
#include "transform_lanes.h"

#if DTMF_HAVE_SSE2
namespace dtmf {
namespace detail {
namespace sse2 {
namespace {

#define DTMF_PASS_TARGET
#include "transform_pass.inc"
#undef DTMF_PASS_TARGET

// In the interleaved layout the gather reads whole quadruples: stored elements 4m to
// 4m + 3 (element m of each quarter) come from samples 4r to 4r + 3 in their order, r the
// 10-bit reversal of m.
void WeightedGather(const float* samples, float* scratch, const AnalysisTables& t) noexcept {
    for (std::int32_t k = 0; k < kWindowLength; k += kLanes) {
        const __m128 v = _mm_loadu_ps(samples + t.gatherSource[static_cast<std::size_t>(k)]);
        const double* weight = t.gatherWeight.data() + k;
        const __m128d low = _mm_mul_pd(_mm_cvtps_pd(v), _mm_loadu_pd(weight));
        const __m128d high = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), _mm_loadu_pd(weight + 2));
        _mm_storeu_ps(scratch + k, _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)));
    }
}

// The passes but the last on a window in the interleaved layout, already bit-reversed.
void LeadingPasses(float* x, const TransformPlan& plan, const AnalysisTables& t) noexcept {
    for (std::int32_t pass = 0; pass < kLastPass; ++pass) {
        Pass<QuadLanes>(QuarterVectors{x}, kQuarter, pass, plan.units[static_cast<std::size_t>(pass)], t);
    }
}

void BinPowersOfQuadruples(const float* x, const AnalysisTables& t, float* powers) noexcept {
    QuadrupleBinPowers<QuadLanes>(x, kLanes, t, powers);
}

void SegmentMagnitudes(const float* samples, std::int32_t step, std::int32_t count, float* sums) noexcept {
    const __m128 signBit = _mm_set1_ps(-0.0f);
    for (std::int32_t s = 0; s < count; ++s) {
        const float* segment = samples + static_cast<std::ptrdiff_t>(s) * step;
        __m128 low = _mm_setzero_ps();
        __m128 high = _mm_setzero_ps();
        for (std::int32_t i = 0; i < step; i += kSegmentLanes) {
            low = _mm_add_ps(low, _mm_andnot_ps(signBit, _mm_loadu_ps(segment + i)));
            high = _mm_add_ps(high, _mm_andnot_ps(signBit, _mm_loadu_ps(segment + i + 4)));
        }
        float partial[kSegmentLanes];
        _mm_storeu_ps(partial, low);
        _mm_storeu_ps(partial + 4, high);
        sums[s] = SumPartials(partial);
    }
}

}  // namespace

const AnalysisKernels kAnalysisKernels = {
    WeightedGather, LeadingPasses, BinPowersOfQuadruples, SegmentMagnitudes, scalar::WeightedMagnitudes,
    nullptr,
};

}  // namespace sse2
}  // namespace detail
}  // namespace dtmf
#endif

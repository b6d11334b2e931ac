// The fast analysis's loops, one set per instruction set and each set in a file of its own:
// fast_analysis_scalar.cpp for a build without vector code, fast_analysis_sse2.cpp for the
// x86 baseline, fast_analysis_avx2.cpp for processors with AVX2 (and the paired windows'
// kernel in paired_analysis_avx2.cpp). fast_analysis.cpp holds what every set shares and
// is the one place that chooses a set. The sets run the same operations in the same
// order, so whichever runs, the bits are the same.
#pragma once

#include <cstdint>

#include "dtmf/fast_analysis.h"
#include "dtmf/simd_targets.h"

namespace dtmf {
namespace detail {

constexpr std::int32_t kLastPass = kTransformPasses - 1;

// Partial sums per round of the floor bound: enough to keep the additions independent.
constexpr std::int32_t kBoundLanes = 16;

// Partial sums per segment: the same eight, added in the same order, at every width.
constexpr std::int32_t kSegmentLanes = 8;

inline float SumPartials(const float* partial) noexcept {
    double sum = 0.0;
    for (std::int32_t l = 0; l < kSegmentLanes; ++l) sum += partial[l];
    return static_cast<float>(sum);
}

struct AnalysisKernels {
    // The weighting and the bit-reversal permutation in one gather, into the layout the
    // passes work in.
    void (*weightedGather)(const float* samples, float* scratch, const AnalysisTables& t) noexcept;
    // The passes but the last, on a window already gathered.
    void (*leadingPasses)(float* x, const TransformPlan& plan, const AnalysisTables& t) noexcept;
    // The decision bins' powers from a window whose leading passes are done.
    void (*binPowers)(const float* x, const AnalysisTables& t, float* powers) noexcept;
    // SegmentMagnitudes.
    void (*segmentMagnitudes)(const float* samples, std::int32_t step, std::int32_t count,
                              float* sums) noexcept;
    // Sum of the weighted magnitudes of samples from .. to - 1, a multiple of kBoundLanes long.
    double (*weightedMagnitudes)(const float* samples, const float* weights, std::int32_t from,
                                 std::int32_t to) noexcept;
    // Both windows' decision powers at once, each in lanes of its own; null where the
    // registers hold no more than one window's lanes.
    void (*pairedPowers)(const float* first, const float* second, float* scratch, const AnalysisTables& t,
                         DecisionPowers& firstPowers, DecisionPowers& secondPowers) noexcept;
};

// The set for the vector width in use (ActiveVectorWidth).
const AnalysisKernels& ActiveAnalysisKernels() noexcept;

namespace scalar {
// The floor bound's sums in portable code, which the SSE2 set uses too.
double WeightedMagnitudes(const float* samples, const float* weights, std::int32_t from,
                          std::int32_t to) noexcept;
#if !DTMF_HAVE_SSE2
extern const AnalysisKernels kAnalysisKernels;
#endif
}  // namespace scalar

#if DTMF_HAVE_SSE2
namespace sse2 {
extern const AnalysisKernels kAnalysisKernels;
}  // namespace sse2
#endif

#if DTMF_HAVE_AVX2
namespace avx2 {
// In paired_analysis_avx2.cpp.
void PairedPowers(const float* first, const float* second, float* scratch, const AnalysisTables& t,
                  DecisionPowers& firstPowers, DecisionPowers& secondPowers) noexcept;
extern const AnalysisKernels kAnalysisKernels;
}  // namespace avx2
#endif

}  // namespace detail
}  // namespace dtmf

// The fast analysis in portable code, one value at a time: the whole set where the build
// has no vector code, the window kept in its natural layout; and the floor bound's sums,
// which the SSE2 build takes from here as well.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "analysis_kernels.h"
#include "transform_lanes.h"

namespace dtmf {
namespace detail {
namespace scalar {

double WeightedMagnitudes(const float* samples, const float* weights, std::int32_t from,
                          std::int32_t to) noexcept {
    float partial[kBoundLanes] = {};
    for (std::int32_t i = from; i < to; i += kBoundLanes) {
        for (std::int32_t l = 0; l < kBoundLanes; ++l)
            partial[l] += weights[i + l] * std::fabs(samples[i + l]);
    }
    double sum = 0.0;
    for (const float p : partial) sum += p;
    return sum;
}

#if !DTMF_HAVE_SSE2
namespace {

#define DTMF_PASS_TARGET
#include "transform_pass.inc"
#undef DTMF_PASS_TARGET

void WeightedGather(const float* samples, float* scratch, const AnalysisTables& t) noexcept {
    for (std::size_t k = 0; k < kWindowLength; ++k) {
        scratch[k] = static_cast<float>(t.gatherWeight[k] * samples[t.gatherSource[k]]);
    }
}

void LeadingPasses(float* x, const TransformPlan& plan, const AnalysisTables& t) noexcept {
    for (std::int32_t pass = 0; pass < kLastPass; ++pass) {
        Pass<ScalarLanes>(NaturalLayout{x}, kWindowLength, pass, plan.units[static_cast<std::size_t>(pass)],
                          t);
    }
}

// The decision bins' powers from a window in the natural layout whose first passes are
// done, one bin after the other.
void NaturalBinPowers(const float* x, const AnalysisTables& t, float* powers) noexcept {
    constexpr std::int32_t kQuarterSpan = kWindowLength / kRadix;
    for (std::size_t group = 0; group < static_cast<std::size_t>(kBinGroups); ++group) {
        const BinGroup& r = t.binGroups[group];
        for (std::size_t lane = 0; lane < static_cast<std::size_t>(kBinLanes); ++lane) {
            float f[kRadix];
            float g[kRadix];
            for (std::int32_t q = 0; q < kRadix; ++q) {
                f[q] = x[r.bin[lane] + q * kQuarterSpan];
                g[q] = x[kQuarterSpan - r.bin[lane] + q * kQuarterSpan];
            }
            powers[kBinLanes * group + lane] = BinPowers<ScalarLanes>(f, g, r, lane);
        }
    }
}

void SegmentMagnitudes(const float* samples, std::int32_t step, std::int32_t count, float* sums) noexcept {
    for (std::int32_t s = 0; s < count; ++s) {
        const float* segment = samples + static_cast<std::ptrdiff_t>(s) * step;
        float partial[kSegmentLanes] = {};
        for (std::int32_t i = 0; i < step; i += kSegmentLanes) {
            for (std::int32_t l = 0; l < kSegmentLanes; ++l) partial[l] += std::fabs(segment[i + l]);
        }
        sums[s] = SumPartials(partial);
    }
}

}  // namespace

const AnalysisKernels kAnalysisKernels = {
    WeightedGather, LeadingPasses, NaturalBinPowers, SegmentMagnitudes, WeightedMagnitudes, nullptr,
};
#endif

}  // namespace scalar
}  // namespace detail
}  // namespace dtmf

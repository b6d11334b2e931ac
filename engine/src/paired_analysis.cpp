// Two windows analysed at once. A window's transform fills the four lanes of a vector
// of doubles, so with AVX2 the single-precision part of it uses half of each register:
// two windows side by side fill them (paired_analysis_avx2.cpp). Each lane still runs
// its own window's operations in their order.
#include <array>
#include <cstddef>
#include <cstdint>

#include "analysis_kernels.h"
#include "dtmf/fast_analysis.h"

namespace dtmf {
namespace detail {

void DecidingLevelsOfPair(const float* first, const float* second, float* scratch, BinLevels& firstLevels,
                          BinLevels& secondLevels) noexcept {
    const AnalysisTables& t = Tables();
    const AnalysisKernels& kernels = ActiveAnalysisKernels();
    if (t.floorPowerChecked && kernels.pairedPowers != nullptr) {
        DecisionPowers firstPowers;
        DecisionPowers secondPowers;
        kernels.pairedPowers(first, second, scratch, t, firstPowers, secondPowers);
        DecidingLevelsFromPowers(firstPowers, firstLevels);
        DecidingLevelsFromPowers(secondPowers, secondLevels);
        return;
    }
    // Four lanes hold one window already: one after the other costs the same.
    DecidingLevels(first, scratch, firstLevels);
    DecidingLevels(second, scratch, secondLevels);
}

}  // namespace detail
}  // namespace dtmf

// Fast analysis. Every stored value is rounded exactly where the step-by-step path
// rounds it: butterflies are plain single-precision additions (a sum of two floats
// formed in double and rounded equals the float sum), while rotations and the sqrt(2)
// and Hann products are formed in double and rounded once. The loops that differ per
// instruction set are in fast_analysis_<set>.cpp (analysis_kernels.h); this file has the
// tables, the parts every set shares and the choice among the sets.
#include "dtmf/fast_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstddef>
#include <utility>

#include "analysis_kernels.h"
#include "dtmf/simd_targets.h"
#include "transform_lanes.h"
#include "dtmf/vector_width.h"

namespace dtmf {
namespace detail {
namespace {

constexpr double kDecibelsPerAmplitudeDecade = 20.0;
// The bound may claim a window silent only with this much room below the floor: the
// roundings of the whole analysis move an amplitude by far less than 1e-4 of itself.
constexpr double kFloorBoundMargin = 1.0 / 64.0;
// The room by which the least sum of a window's segments must clear the limit before the
// whole sum is known to reach it too, at any rounding of the sums (each far below 1e-4).
constexpr double kLeastBoundRoom = 1.0 / 1024.0;

// The positions one unit of a pass reads and writes, in a group starting at base.
template <typename Visit>
void ForEachUnitPosition(const PassShape& s, std::int32_t base, std::int32_t unit, Visit visit) {
    const std::int32_t offsets[kRadix] = {0, s.k1, s.k2, s.k3};
    if (unit == 0 || unit == s.kx) {
        const std::int32_t start = base + unit;
        for (std::int32_t o : offsets) visit(start + o);
        return;
    }
    const std::int32_t f = base + unit;
    const std::int32_t g = base + s.k1 - unit;
    for (std::int32_t o : offsets) {
        visit(f + o);
        visit(g + o);
    }
}

// Walks the passes backwards from the decision bins and keeps every unit that feeds
// a needed value. Units only mix their own positions, so this is exact.
TransformPlan MakeDecisionPlan() {
    TransformPlan plan{};
    std::array<bool, kWindowLength> needed{};
    for (std::int32_t bin : DecisionBinList()) {
        needed[static_cast<std::size_t>(bin)] = true;
        needed[static_cast<std::size_t>(kWindowLength - bin)] = true;
    }
    for (std::int32_t pass = kTransformPasses - 1; pass >= 0; --pass) {
        const PassShape s = ShapeOf(pass);
        auto& units = plan.units[static_cast<std::size_t>(pass)];
        for (std::int32_t unit = 0; unit <= s.kx; ++unit) {
            for (std::int32_t base = 0; base < kWindowLength && !units[unit]; base += s.k4) {
                ForEachUnitPosition(s, base, unit, [&](std::int32_t p) {
                    if (needed[static_cast<std::size_t>(p)]) units[static_cast<std::size_t>(unit)] = true;
                });
            }
        }
        std::array<bool, kWindowLength> inputs{};
        for (std::int32_t unit = 0; unit <= s.kx; ++unit) {
            if (!units[static_cast<std::size_t>(unit)]) continue;
            for (std::int32_t base = 0; base < kWindowLength; base += s.k4) {
                ForEachUnitPosition(s, base, unit,
                                    [&](std::int32_t p) { inputs[static_cast<std::size_t>(p)] = true; });
            }
        }
        needed = inputs;
    }
    return plan;
}

// The last pass runs one value at a time at every width, in the layout the leading passes
// leave: interleaved where they run four lanes at once, natural where they run one.
#define DTMF_PASS_TARGET
#include "transform_pass.inc"
#undef DTMF_PASS_TARGET

#if DTMF_HAVE_SSE2
constexpr bool kInterleaved = true;
using StoredLayout = InterleavedLayout;
#else
constexpr bool kInterleaved = false;
using StoredLayout = NaturalLayout;
#endif

// Where the transform keeps element p: interleaved with four lanes, natural without.
constexpr std::int32_t StoredIndex(std::int32_t p) { return kInterleaved ? InterleavedIndex(p) : p; }

void TransformPasses(float* x, const TransformPlan& plan, const AnalysisTables& t) noexcept {
    ActiveAnalysisKernels().leadingPasses(x, plan, t);
    const auto& units = plan.units[static_cast<std::size_t>(kLastPass)];
    Pass<ScalarLanes>(StoredLayout{x}, kWindowLength, kLastPass, units, t);
}

bool AboveFloor(float power) noexcept { return PowerLevel(power) > kToneFloorDb; }

float FloatFromBits(std::uint32_t bits) noexcept {
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The greatest power whose level is not above the floor, found over the ordered bit
// patterns of the positive floats; then checked over a wide neighbourhood, since only
// there could rounding in the logarithm make the level fall as the power rises.
void FindFloorPower(AnalysisTables& t) noexcept {
    std::uint32_t below = 0;            // 0.0f: the silent level
    std::uint32_t above = 0x7F7FFFFFu;  // the largest float
    while (above - below > 1) {
        const std::uint32_t middle = below + (above - below) / 2;
        if (AboveFloor(FloatFromBits(middle))) {
            above = middle;
        } else {
            below = middle;
        }
    }
    t.floorPower = FloatFromBits(below);
    constexpr std::uint32_t kChecked = 1u << 16;
    bool rises = !AboveFloor(FloatFromBits(below)) && AboveFloor(FloatFromBits(above));
    for (std::uint32_t d = 1; d <= kChecked && rises; ++d) {
        rises = !AboveFloor(FloatFromBits(below - d)) && AboveFloor(FloatFromBits(above + d));
    }
    t.floorPowerChecked = rises;
}

AnalysisTables MakeTables() {
    AnalysisTables t{};
    for (std::int32_t i = 0; i < kWindowLength; ++i) {
        t.weights[static_cast<std::size_t>(i)] = HannWeight(i, kWindowLength);
        t.boundWeights[static_cast<std::size_t>(i)] =
            static_cast<float>(t.weights[static_cast<std::size_t>(i)]);
        for (const std::int32_t length : {kMinSegment, kMaxSegment}) {
            const std::size_t kind = length == kMinSegment ? 0 : 1;
            const std::size_t segment = static_cast<std::size_t>(i / length);
            const double weight = t.weights[static_cast<std::size_t>(i)];
            double& peak = t.segmentPeakWeights[kind][segment];
            double& least = t.segmentLeastWeights[kind][segment];
            peak = std::max(peak, weight);
            least = i % length == 0 ? weight : std::min(least, weight);
        }
    }
    // The permutation of the transform's first step, as a gather.
    std::int32_t j = 0;
    t.bitReversed[0] = 0;
    for (std::int32_t i = 1; i < kWindowLength; ++i) {
        for (std::int32_t m = kWindowLength / 2; m > 0; m /= 2) {
            j ^= m;
            if (j & m) break;
        }
        t.bitReversed[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(j);
    }
    std::int32_t offset = 0;
    for (std::int32_t pass = 0; pass < kTransformPasses; ++pass) {
        const PassShape s = ShapeOf(pass);
        t.passOffset[static_cast<std::size_t>(pass)] = offset;
        for (std::int32_t i = 1; i < s.kx; ++i) {
            const RotationFactors r = ComputeRotationFactors(kWindowLength, s.k1, i);
            t.factors[static_cast<std::size_t>(offset)] = r;
            t.wideFactors[static_cast<std::size_t>(offset)] = WideRotationFactors{r.c1, r.s1, r.c2, r.s2};
            ++offset;
        }
    }
    for (std::int32_t i = 0; i < kWindowLength; ++i) {
        const std::size_t k = static_cast<std::size_t>(StoredIndex(i));
        t.gatherSource[k] = t.bitReversed[static_cast<std::size_t>(i)];
        t.gatherWeight[k] = t.weights[static_cast<std::size_t>(t.gatherSource[k])];
    }
    for (auto& units : t.fullPlan.units) units.fill(true);
    t.decisionPlan = MakeDecisionPlan();
    // Every decision bin lies below N/8, so that it is the first output of a rotated unit
    // of the last pass and its mirror the last one.
    const std::size_t lastOffset =
        static_cast<std::size_t>(t.passOffset[static_cast<std::size_t>(kLastPass)]);
    for (std::int32_t n = 0; n < kBinGroups * kBinLanes; ++n) {
        const std::int32_t bin =
            DecisionBinList()[static_cast<std::size_t>(std::min(n, kDecisionBinCount - 1))];
        BinGroup& group = t.binGroups[static_cast<std::size_t>(n / kBinLanes)];
        const std::size_t lane = static_cast<std::size_t>(n % kBinLanes);
        const WideRotationFactors& r = t.wideFactors[lastOffset + static_cast<std::size_t>(bin - 1)];
        group.bin[lane] = bin;
        group.c1[lane] = r.c1;
        group.s1[lane] = r.s1;
        group.c2[lane] = r.c2;
        group.s2[lane] = r.s2;
    }
    t.floorAmplitude = kFullScale * std::pow(10.0, kToneFloorDb / kDecibelsPerAmplitudeDecade);
    FindFloorPower(t);
    const DecisionBins& bins = DecisionBinList();
    std::size_t tone = 0;
    for (const ToneGroup* group : {&kColumnTones, &kRowTones}) {
        for (const Tone& each : *group) {
            const std::int32_t hz[3] = {each.centreHz, each.lowerHz, each.upperHz};
            for (std::size_t n = 0; n < 3; ++n) {
                const auto at = std::lower_bound(bins.begin(), bins.end(), ToneBin(kWindowLength, hz[n]));
                t.toneBins[tone][n] = static_cast<std::uint8_t>(at - bins.begin());
            }
            ++tone;
        }
    }
    return t;
}

}  // namespace

const AnalysisTables& Tables() noexcept {
    static const AnalysisTables tables = MakeTables();
    return tables;
}

const AnalysisKernels& ActiveAnalysisKernels() noexcept {
#if DTMF_HAVE_AVX2
    if (ActiveVectorWidth() == VectorWidth::Avx2) return avx2::kAnalysisKernels;
#endif
#if DTMF_HAVE_SSE2
    return sse2::kAnalysisKernels;
#else
    return scalar::kAnalysisKernels;
#endif
}

void FastFullTransform(float* values) noexcept {
    const AnalysisTables& t = Tables();
    std::array<float, kWindowLength> work;
    for (std::int32_t i = 0; i < kWindowLength; ++i) {
        work[static_cast<std::size_t>(StoredIndex(i))] = values[t.bitReversed[static_cast<std::size_t>(i)]];
    }
    TransformPasses(work.data(), t.fullPlan, t);
    for (std::int32_t i = 0; i < kWindowLength; ++i)
        values[i] = work[static_cast<std::size_t>(StoredIndex(i))];
}

namespace {

// A bin's amplitude M is at most 2 / N times the sum of the weighted magnitudes, so no
// centre reaches the floor while that sum stays below this limit.
double FloorBoundLimit(const AnalysisTables& t) noexcept {
    return t.floorAmplitude * kWindowLength / 2.0 / (1.0 + kFloorBoundMargin);
}

}  // namespace

void SegmentMagnitudes(const float* samples, std::int32_t step, std::int32_t count, float* sums) noexcept {
    ActiveAnalysisKernels().segmentMagnitudes(samples, step, count, sums);
}

bool CannotReachFloor(const float* samples, const float* segmentSums, std::int32_t step) noexcept {
    const AnalysisTables& t = Tables();
    const std::size_t kind = step == kMinSegment ? 0 : 1;
    const double* peak = t.segmentPeakWeights[kind].data();
    const double* lowest = t.segmentLeastWeights[kind].data();
    double most = 0.0;
    double least = 0.0;
    for (std::int32_t s = 0; s < kWindowLength / step; ++s) {
        most += peak[s] * segmentSums[s];
        least += lowest[s] * segmentSums[s];
    }
    const double limit = FloorBoundLimit(t);
    if (most < limit) return true;
    // The whole sum, rounded as CannotReachFloor rounds it, cannot fall below the limit
    // from here: its roundings move it by far less than this.
    if (least > limit * (1.0 + kLeastBoundRoom)) return false;
    return CannotReachFloor(samples);
}

bool CannotReachFloor(const float* samples) noexcept {
    const AnalysisTables& t = Tables();
    const double limit = FloorBoundLimit(t);
    // The middle carries the largest weights: a window with a loud tone in it is found in
    // its central eighth, one with a weaker tone in its middle half, at a fraction of the
    // cost of the whole sum. The terms are never negative, so
    // a part that reaches the limit settles the answer.
    const float* weights = t.boundWeights.data();
    const auto magnitudes = ActiveAnalysisKernels().weightedMagnitudes;
    constexpr std::int32_t kQuarter = kWindowLength / 4;
    constexpr std::int32_t kCentreFrom = 7 * kWindowLength / 16;
    constexpr std::int32_t kCentreTo = 9 * kWindowLength / 16;
    const double centre = magnitudes(samples, weights, kCentreFrom, kCentreTo);
    if (!(centre < limit)) return false;
    const double middle = centre + magnitudes(samples, weights, kQuarter, kCentreFrom) +
                          magnitudes(samples, weights, kCentreTo, 3 * kQuarter);
    if (!(middle < limit)) return false;
    const double outer =
        magnitudes(samples, weights, 0, kQuarter) + magnitudes(samples, weights, 3 * kQuarter, kWindowLength);
    return middle + outer < limit;
}

namespace {

// The decision bins' powers from the samples of one window: the weighting and the
// bit-reversal permutation in one gather, straight into the layout the passes work in,
// the passes but the last, and the last for the decision bins alone.
void PowersOfWindow(const float* samples, float* scratch, const AnalysisTables& t, float* powers) noexcept {
    const AnalysisKernels& kernels = ActiveAnalysisKernels();
    kernels.weightedGather(samples, scratch, t);
    kernels.leadingPasses(scratch, t.decisionPlan, t);
    kernels.binPowers(scratch, t, powers);
}

}  // namespace

void DecidingLevelsFromPowers(const DecisionPowers& powers, BinLevels& levels) noexcept {
    const AnalysisTables& t = Tables();
    std::array<bool, kDecisionBinCount> needed{};
    for (const auto& tone : t.toneBins) {
        if (!(powers[tone[0]] > t.floorPower)) continue;
        for (const std::uint8_t b : tone) needed[b] = true;
    }
    for (std::size_t b = 0; b < levels.size(); ++b) {
        levels[b] = needed[b] ? PowerLevel(powers[b]) : static_cast<float>(kToneFloorDb);
    }
}

void DecidingLevels(const float* samples, float* scratch, BinLevels& levels) noexcept {
    const AnalysisTables& t = Tables();
    if (!t.floorPowerChecked) return DecisionLevels(samples, scratch, levels);
    DecisionPowers powers;
    PowersOfWindow(samples, scratch, t, powers.data());
    DecidingLevelsFromPowers(powers, levels);
}

void DecisionLevels(const float* samples, float* scratch, BinLevels& levels) noexcept {
    DecisionPowers powers;
    PowersOfWindow(samples, scratch, Tables(), powers.data());
    for (std::size_t b = 0; b < levels.size(); ++b) levels[b] = PowerLevel(powers[b]);
}

}  // namespace detail
}  // namespace dtmf

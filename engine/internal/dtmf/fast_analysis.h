// The fast analysis path: the same arithmetic as the step-by-step functions, with
// the Hann weights and rotation factors evaluated once, the transform pruned to the
// operations that feed the decision bins, and a cheap bound that recognises windows
// too quiet for any tone to pass the floor. Internal to the engine (and its tests).
#pragma once

#include <array>
#include <cstdint>

#include "dtmf/analysis_format.h"
#include "dtmf/decision.h"
#include "dtmf/window_analysis.h"

namespace dtmf {
namespace detail {

constexpr std::int32_t kTransformPasses = 6;      // 4^6 = kWindowLength
constexpr std::int32_t kMaxUnitsPerPass = 513;    // k4 / 8 + 1 for the widest pass
constexpr std::int32_t kRotatedIndexCount = 677;  // 1 + 7 + 31 + 127 + 511

// The segment lengths of the floor bound that windows a step apart share (SegmentMagnitudes).
constexpr std::int32_t kMinSegment = kWindowLength / 16;
constexpr std::int32_t kMaxSegment = kWindowLength / 8;

// Which operation units each pass executes. Unit 0 is the unrotated quadruple at the
// group start, unit kx the one at the group's middle, units 1 .. kx - 1 the rotated
// index pairs; a unit runs in every group of its pass.
struct TransformPlan {
    std::array<std::array<bool, kMaxUnitsPerPass>, kTransformPasses> units;
};

struct WideRotationFactors {
    double c1;
    double s1;
    double c2;
    double s2;
};

// The last pass computes the decision bins four at a time, one bin per lane; the last
// group repeats its last bin in the lanes left over.
constexpr std::int32_t kBinLanes = 4;
constexpr std::int32_t kBinGroups = (kDecisionBinCount + kBinLanes - 1) / kBinLanes;

// The last pass's unit of each bin of a group, and its factors lane by lane.
struct BinGroup {
    std::int32_t bin[kBinLanes];
    double c1[kBinLanes];
    double s1[kBinLanes];
    double c2[kBinLanes];
    double s2[kBinLanes];
};

struct AnalysisTables {
    std::array<double, kWindowLength> weights;      // Hann weights as they enter the product
    std::array<float, kWindowLength> boundWeights;  // the same, rounded, for the floor bound
    // The largest and the smallest weight over each segment, for segments of kMinSegment
    // ([0]) and kMaxSegment ([1]).
    std::array<std::array<double, kWindowLength / kMinSegment>, 2> segmentPeakWeights;
    std::array<std::array<double, kWindowLength / kMinSegment>, 2> segmentLeastWeights;
    std::array<std::int16_t, kWindowLength> bitReversed;
    // The weighting and the permutation as one gather into the layout the passes use:
    // stored element k is weights[source[k]] * sample[source[k]].
    std::array<std::int16_t, kWindowLength> gatherSource;
    std::array<double, kWindowLength> gatherWeight;
    // Factors of every rotated index, pass after pass (first index of pass p at passOffset[p]).
    std::array<RotationFactors, kRotatedIndexCount> factors;
    // The same factors widened to double, as every rotation uses them.
    std::array<WideRotationFactors, kRotatedIndexCount> wideFactors;
    std::array<std::int32_t, kTransformPasses> passOffset;
    TransformPlan fullPlan;
    TransformPlan decisionPlan;  // only what the decision bins depend on, before the last pass
    std::array<BinGroup, kBinGroups> binGroups;
    double floorAmplitude;  // peak amplitude whose level is the tone floor
    // A bin's level lies above the tone floor exactly when its power exceeds floorPower;
    // floorPowerChecked says that the level was found to rise with the power around it
    // on this platform, which is what makes the power test exact.
    float floorPower;
    bool floorPowerChecked;
    // Per tone, columns then rows: where its centre, lower and upper bins sit in DecisionBinList().
    std::array<std::array<std::uint8_t, 3>, 2 * kToneGroupSize> toneBins;
};

const AnalysisTables& Tables() noexcept;

// The transform of FastHartleyTransform for kWindowLength values, in place, every
// output computed. Bit-identical to it.
void FastFullTransform(float* values) noexcept;

// True when the bound from the window's samples proves that no centre bin can
// reach the floor, so that the window decides no key at any threshold.
bool CannotReachFloor(const float* samples) noexcept;

// The floor bound of windows a step apart, shared between them: a window's weighted sum
// lies between the sums over its segments, one step long each, of the segment's
// magnitudes times the smallest and the largest weight over it. That costs two products
// per segment where the whole sum costs a pass over the window, and settles a quiet
// window as well as a loud one; only a window between the two goes to CannotReachFloor.
// Used for steps of kMinSegment and of kMaxSegment.

// Sums of the magnitudes of samples over `count` segments of `step` each, into sums.
void SegmentMagnitudes(const float* samples, std::int32_t step, std::int32_t count, float* sums) noexcept;

// CannotReachFloor of the window at samples, whose segments' sums start at segmentSums.
bool CannotReachFloor(const float* samples, const float* segmentSums, std::int32_t step) noexcept;

using BinLevels = std::array<float, kDecisionBinCount>;

// Levels of the decision bins of one window of kWindowLength samples, bit-identical
// to ApplyHannWindow, FastHartleyTransform and LevelSpectrum; scratch receives
// kWindowLength intermediate values and samples stays unchanged.
void DecisionLevels(const float* samples, float* scratch, BinLevels& levels) noexcept;

// The levels the decision can read at any threshold, as DecisionLevels gives them: those
// of every centre bin above the floor and of its reference bins. Every other bin gets the
// floor level itself, with which a centre decides nothing at any threshold and a reference
// is never read. Cheaper than DecisionLevels by the logarithms it leaves out.
void DecidingLevels(const float* samples, float* scratch, BinLevels& levels) noexcept;

// The scratch DecidingLevelsOfPair needs.
constexpr std::int32_t kPairScratchLength = 2 * kWindowLength;

// DecidingLevels of two windows, bit-identical to two calls. Where the vector width has
// the lanes for it the two transforms run side by side, each window in its own lanes and
// with its own operations; scratch receives kPairScratchLength intermediate values.
void DecidingLevelsOfPair(const float* first, const float* second, float* scratch, BinLevels& firstLevels,
                          BinLevels& secondLevels) noexcept;

// The decision bins' powers in the order of DecisionBinList(), with room for the lanes
// the last group leaves over.
using DecisionPowers = std::array<float, kBinGroups * kBinLanes>;

// The levels of DecidingLevels from a window's decision powers; for tables whose floor
// power is checked.
void DecidingLevelsFromPowers(const DecisionPowers& powers, BinLevels& levels) noexcept;

}  // namespace detail
}  // namespace dtmf

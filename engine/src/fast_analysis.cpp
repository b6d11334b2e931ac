// Fast analysis. Every stored value is rounded exactly where the step-by-step path
// rounds it: butterflies are plain single-precision additions (a sum of two floats
// formed in double and rounded equals the float sum), while rotations and the sqrt(2)
// and Hann products are formed in double and rounded once.
#include "dtmf/fast_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstddef>
#include <utility>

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

// The pass loop once for the build's own instruction set and once for AVX2.
namespace baseline {
#define DTMF_PASS_TARGET
#include "transform_pass.inc"
#undef DTMF_PASS_TARGET
}  // namespace baseline

#if DTMF_HAVE_AVX2
namespace avx2 {
#define DTMF_PASS_TARGET DTMF_TARGET_AVX2
#include "transform_pass.inc"
#undef DTMF_PASS_TARGET
}  // namespace avx2

#endif

constexpr std::int32_t kLastPass = kTransformPasses - 1;

#if DTMF_HAVE_SSE2
// The passes but the last on a window in the interleaved layout, already bit-reversed.
void LeadingPasses(float* x, const TransformPlan& plan, const AnalysisTables& t) noexcept {
    for (std::int32_t pass = 0; pass < kLastPass; ++pass) {
        baseline::Pass<QuadLanes>(QuarterVectors{x}, kQuarter, pass,
                                  plan.units[static_cast<std::size_t>(pass)], t);
    }
}
#endif

#if DTMF_HAVE_AVX2
DTMF_TARGET_AVX2 void LeadingPassesAvx2(float* x, const TransformPlan& plan,
                                        const AnalysisTables& t) noexcept {
    for (std::int32_t pass = 0; pass < kLastPass; ++pass) {
        avx2::Pass<QuadLanesAvx2>(QuarterVectors{x}, kQuarter, pass,
                                  plan.units[static_cast<std::size_t>(pass)], t);
    }
}
#endif

#if !DTMF_HAVE_SSE2
void LeadingPasses(float* x, const TransformPlan& plan, const AnalysisTables& t) noexcept {
    for (std::int32_t pass = 0; pass < kLastPass; ++pass) {
        baseline::Pass<ScalarLanes>(NaturalLayout{x}, kWindowLength, pass,
                                    plan.units[static_cast<std::size_t>(pass)], t);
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
            powers[kBinLanes * group + lane] = baseline::BinPowers<ScalarLanes>(f, g, r, lane);
        }
    }
}
#endif

#if DTMF_HAVE_SSE2
constexpr bool kInterleaved = true;
#else
constexpr bool kInterleaved = false;
#endif

// Where the transform keeps element p: interleaved with four lanes, natural without.
constexpr std::int32_t StoredIndex(std::int32_t p) { return kInterleaved ? InterleavedIndex(p) : p; }

void TransformPasses(float* x, const TransformPlan& plan, const AnalysisTables& t) noexcept {
#if DTMF_HAVE_AVX2
    if (ActiveVectorWidth() == VectorWidth::Avx2) {
        LeadingPassesAvx2(x, plan, t);
    } else {
        LeadingPasses(x, plan, t);
    }
#else
    LeadingPasses(x, plan, t);
#endif
    const auto& units = plan.units[static_cast<std::size_t>(kLastPass)];
#if DTMF_HAVE_SSE2
    baseline::Pass<ScalarLanes>(InterleavedLayout{x}, kWindowLength, kLastPass, units, t);
#else
    baseline::Pass<ScalarLanes>(NaturalLayout{x}, kWindowLength, kLastPass, units, t);
#endif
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

// Partial sums per round of the floor bound: enough to keep the additions independent.
constexpr std::int32_t kBoundLanes = 16;

// Sum of the weighted magnitudes of samples from .. to - 1, a multiple of kBoundLanes long.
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

#if DTMF_HAVE_AVX2
// The same partial sums, eight in each of two registers.
DTMF_TARGET_AVX2 double WeightedMagnitudesAvx2(const float* samples, const float* weights, std::int32_t from,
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
#endif

}  // namespace

namespace {

// A bin's amplitude M is at most 2 / N times the sum of the weighted magnitudes, so no
// centre reaches the floor while that sum stays below this limit.
double FloorBoundLimit(const AnalysisTables& t) noexcept {
    return t.floorAmplitude * kWindowLength / 2.0 / (1.0 + kFloorBoundMargin);
}

// Partial sums per segment: the same eight, added in the same order, at every width.
constexpr std::int32_t kSegmentLanes = 8;

float SumPartials(const float* partial) noexcept {
    double sum = 0.0;
    for (std::int32_t l = 0; l < kSegmentLanes; ++l) sum += partial[l];
    return static_cast<float>(sum);
}

#if !DTMF_HAVE_SSE2
void SegmentMagnitudesScalar(const float* samples, std::int32_t step, std::int32_t count,
                             float* sums) noexcept {
    for (std::int32_t s = 0; s < count; ++s) {
        const float* segment = samples + static_cast<std::ptrdiff_t>(s) * step;
        float partial[kSegmentLanes] = {};
        for (std::int32_t i = 0; i < step; i += kSegmentLanes) {
            for (std::int32_t l = 0; l < kSegmentLanes; ++l) partial[l] += std::fabs(segment[i + l]);
        }
        sums[s] = SumPartials(partial);
    }
}
#endif

#if DTMF_HAVE_SSE2
void SegmentMagnitudesSse2(const float* samples, std::int32_t step, std::int32_t count,
                           float* sums) noexcept {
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
#endif

#if DTMF_HAVE_AVX2
DTMF_TARGET_AVX2 void SegmentMagnitudesAvx2(const float* samples, std::int32_t step, std::int32_t count,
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
#endif

}  // namespace

void SegmentMagnitudes(const float* samples, std::int32_t step, std::int32_t count, float* sums) noexcept {
#if DTMF_HAVE_AVX2
    if (ActiveVectorWidth() == VectorWidth::Avx2) return SegmentMagnitudesAvx2(samples, step, count, sums);
#endif
#if DTMF_HAVE_SSE2
    SegmentMagnitudesSse2(samples, step, count, sums);
#else
    SegmentMagnitudesScalar(samples, step, count, sums);
#endif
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
    auto* magnitudes = &WeightedMagnitudes;
#if DTMF_HAVE_AVX2
    if (ActiveVectorWidth() == VectorWidth::Avx2) magnitudes = &WeightedMagnitudesAvx2;
#endif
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

#if DTMF_HAVE_SSE2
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
#else
void WeightedGather(const float* samples, float* scratch, const AnalysisTables& t) noexcept {
    for (std::size_t k = 0; k < kWindowLength; ++k) {
        scratch[k] = static_cast<float>(t.gatherWeight[k] * samples[t.gatherSource[k]]);
    }
}
#endif

#if DTMF_HAVE_AVX2
DTMF_TARGET_AVX2 void WeightedGatherAvx2(const float* samples, float* scratch,
                                         const AnalysisTables& t) noexcept {
    for (std::int32_t k = 0; k < kWindowLength; k += kLanes) {
        const __m128 v = _mm_loadu_ps(samples + t.gatherSource[static_cast<std::size_t>(k)]);
        const __m256d product = _mm256_mul_pd(_mm256_cvtps_pd(v), _mm256_loadu_pd(t.gatherWeight.data() + k));
        _mm_storeu_ps(scratch + k, _mm256_cvtpd_ps(product));
    }
}
#endif

// The decision bins' powers from the samples of one window: the weighting and the
// bit-reversal permutation in one gather, straight into the layout the passes work in,
// the passes but the last, and the last for the decision bins alone.
void PowersOfWindow(const float* samples, float* scratch, const AnalysisTables& t, float* powers) noexcept {
#if DTMF_HAVE_AVX2
    if (ActiveVectorWidth() == VectorWidth::Avx2) {
        WeightedGatherAvx2(samples, scratch, t);
        LeadingPassesAvx2(scratch, t.decisionPlan, t);
        return avx2::QuadrupleBinPowers<QuadLanesAvx2>(scratch, kLanes, t, powers);
    }
#endif
    WeightedGather(samples, scratch, t);
    LeadingPasses(scratch, t.decisionPlan, t);
#if DTMF_HAVE_SSE2
    baseline::QuadrupleBinPowers<QuadLanes>(scratch, kLanes, t, powers);
#else
    NaturalBinPowers(scratch, t, powers);
#endif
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

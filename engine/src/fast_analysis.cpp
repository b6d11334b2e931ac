// Fast analysis. Every stored value is rounded exactly where the step-by-step path
// rounds it: butterflies are plain single-precision additions (a sum of two floats
// formed in double and rounded equals the float sum), while rotations and the sqrt(2)
// and Hann products are formed in double and rounded once.
#include "fast_analysis.h"

#include <cmath>
#include <cstddef>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define DTMF_HAVE_SSE2 1
#include <emmintrin.h>
#endif

namespace dtmf {
namespace detail {
namespace {

constexpr std::int32_t kRadix = 4;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kDecibelsPerAmplitudeDecade = 20.0;
// The bound may claim a window silent only with this much room below the floor; the
// roundings of the whole analysis change a level by far less than 1e-4 of it.
constexpr double kFloorBoundMargin = 1.0 / 64.0;

struct PassShape {
    std::int32_t k4;
    std::int32_t k1;
    std::int32_t k2;
    std::int32_t k3;
    std::int32_t kx;
};

constexpr PassShape ShapeOf(std::int32_t pass) {
    const std::int32_t k4 = kRadix << (2 * pass);
    return PassShape{k4, k4 / 4, k4 / 2, k4 / 4 + k4 / 2, k4 / 8};
}

inline void Butterfly(float& a, float& b) noexcept {
    a = a + b;
    b = a - (b + b);
}

inline void ScaleBySqrt2(float& a) noexcept { a = static_cast<float>(a * kSqrt2); }

inline void Rotate(float& a, float& b, double p, double q) noexcept {
    const double oldA = a;
    const double oldB = b;
    a = static_cast<float>(p * oldA + q * oldB);
    b = static_cast<float>(q * oldA - p * oldB);
}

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
                ForEachUnitPosition(s, base, unit, [&](std::int32_t p) { inputs[static_cast<std::size_t>(p)] = true; });
            }
        }
        needed = inputs;
    }
    return plan;
}

AnalysisTables MakeTables() {
    AnalysisTables t{};
    for (std::int32_t i = 0; i < kWindowLength; ++i) {
        t.weights[static_cast<std::size_t>(i)] = HannWeight(i, kWindowLength);
        t.boundWeights[static_cast<std::size_t>(i)] = static_cast<float>(t.weights[static_cast<std::size_t>(i)]);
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
            t.c1[static_cast<std::size_t>(offset)] = r.c1;
            t.s1[static_cast<std::size_t>(offset)] = r.s1;
            t.c2[static_cast<std::size_t>(offset)] = r.c2;
            t.s2[static_cast<std::size_t>(offset)] = r.s2;
            ++offset;
        }
    }
    for (auto& units : t.fullPlan.units) units.fill(true);
    t.decisionPlan = MakeDecisionPlan();
    t.floorAmplitude = kFullScale * std::pow(10.0, kToneFloorDb / kDecibelsPerAmplitudeDecade);
    return t;
}

void UnrotatedUnits(float* x, const PassShape& s, const std::array<bool, kMaxUnitsPerPass>& units) noexcept {
    const bool head = units[0];
    const bool middle = s.k4 != kRadix && units[static_cast<std::size_t>(s.kx)];
    for (std::int32_t f = 0; f < kWindowLength; f += s.k4) {
        if (head) {
            Butterfly(x[f], x[f + s.k1]);
            Butterfly(x[f + s.k2], x[f + s.k3]);
            Butterfly(x[f], x[f + s.k2]);
            Butterfly(x[f + s.k1], x[f + s.k3]);
        }
        if (middle) {
            const std::int32_t g = f + s.kx;
            Butterfly(x[g], x[g + s.k1]);
            ScaleBySqrt2(x[g + s.k2]);
            ScaleBySqrt2(x[g + s.k3]);
            Butterfly(x[g], x[g + s.k2]);
            Butterfly(x[g + s.k1], x[g + s.k3]);
        }
    }
}

inline void RotatedUnit(float* x, const PassShape& s, std::int32_t f, std::int32_t g, const RotationFactors& r) noexcept {
    const std::int32_t k1 = s.k1;
    const std::int32_t k2 = s.k2;
    const std::int32_t k3 = s.k3;
    Rotate(x[f + k1], x[g + k1], r.c2, r.s2);
    Butterfly(x[f], x[f + k1]);
    Butterfly(x[g], x[g + k1]);
    Rotate(x[f + k3], x[g + k3], r.c2, r.s2);
    Butterfly(x[f + k2], x[f + k3]);
    Butterfly(x[g + k2], x[g + k3]);
    Rotate(x[f + k2], x[g + k3], r.c1, r.s1);
    Butterfly(x[f], x[f + k2]);
    Butterfly(x[g + k1], x[g + k3]);
    Rotate(x[g + k2], x[f + k3], r.s1, r.c1);
    Butterfly(x[f + k1], x[f + k3]);
    Butterfly(x[g], x[g + k2]);
}

#if DTMF_HAVE_SSE2
// Four consecutive rotated indices at once. The mirror elements run backwards, so
// they are loaded and stored reversed; each lane then does what RotatedUnit does.
struct DoublePair {
    __m128d lo;
    __m128d hi;
};

inline DoublePair LoadFactors(const double* p) noexcept { return DoublePair{_mm_loadu_pd(p), _mm_loadu_pd(p + 2)}; }

inline __m128 Reversed(__m128 v) noexcept { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }

inline void Butterfly4(__m128& a, __m128& b) noexcept {
    a = _mm_add_ps(a, b);
    b = _mm_sub_ps(a, _mm_add_ps(b, b));
}

inline void Rotate4(__m128& a, __m128& b, const DoublePair& p, const DoublePair& q) noexcept {
    const __m128d aLo = _mm_cvtps_pd(a);
    const __m128d aHi = _mm_cvtps_pd(_mm_movehl_ps(a, a));
    const __m128d bLo = _mm_cvtps_pd(b);
    const __m128d bHi = _mm_cvtps_pd(_mm_movehl_ps(b, b));
    const __m128d newALo = _mm_add_pd(_mm_mul_pd(p.lo, aLo), _mm_mul_pd(q.lo, bLo));
    const __m128d newAHi = _mm_add_pd(_mm_mul_pd(p.hi, aHi), _mm_mul_pd(q.hi, bHi));
    const __m128d newBLo = _mm_sub_pd(_mm_mul_pd(q.lo, aLo), _mm_mul_pd(p.lo, bLo));
    const __m128d newBHi = _mm_sub_pd(_mm_mul_pd(q.hi, aHi), _mm_mul_pd(p.hi, bHi));
    a = _mm_movelh_ps(_mm_cvtpd_ps(newALo), _mm_cvtpd_ps(newAHi));
    b = _mm_movelh_ps(_mm_cvtpd_ps(newBLo), _mm_cvtpd_ps(newBHi));
}

inline void RotatedQuad(float* x, const PassShape& s, std::int32_t f, std::int32_t g, std::size_t factorIndex,
                        const AnalysisTables& t) noexcept {
    const std::int32_t k1 = s.k1;
    const std::int32_t k2 = s.k2;
    const std::int32_t k3 = s.k3;
    const std::int32_t gLow = g - 3;  // lowest of the four mirror positions
    __m128 a0 = _mm_loadu_ps(x + f);
    __m128 a1 = _mm_loadu_ps(x + f + k1);
    __m128 a2 = _mm_loadu_ps(x + f + k2);
    __m128 a3 = _mm_loadu_ps(x + f + k3);
    __m128 b0 = Reversed(_mm_loadu_ps(x + gLow));
    __m128 b1 = Reversed(_mm_loadu_ps(x + gLow + k1));
    __m128 b2 = Reversed(_mm_loadu_ps(x + gLow + k2));
    __m128 b3 = Reversed(_mm_loadu_ps(x + gLow + k3));
    const DoublePair c1 = LoadFactors(t.c1.data() + factorIndex);
    const DoublePair s1 = LoadFactors(t.s1.data() + factorIndex);
    const DoublePair c2 = LoadFactors(t.c2.data() + factorIndex);
    const DoublePair s2 = LoadFactors(t.s2.data() + factorIndex);
    Rotate4(a1, b1, c2, s2);
    Butterfly4(a0, a1);
    Butterfly4(b0, b1);
    Rotate4(a3, b3, c2, s2);
    Butterfly4(a2, a3);
    Butterfly4(b2, b3);
    Rotate4(a2, b3, c1, s1);
    Butterfly4(a0, a2);
    Butterfly4(b1, b3);
    Rotate4(b2, a3, s1, c1);
    Butterfly4(a1, a3);
    Butterfly4(b0, b2);
    _mm_storeu_ps(x + f, a0);
    _mm_storeu_ps(x + f + k1, a1);
    _mm_storeu_ps(x + f + k2, a2);
    _mm_storeu_ps(x + f + k3, a3);
    _mm_storeu_ps(x + gLow, Reversed(b0));
    _mm_storeu_ps(x + gLow + k1, Reversed(b1));
    _mm_storeu_ps(x + gLow + k2, Reversed(b2));
    _mm_storeu_ps(x + gLow + k3, Reversed(b3));
}
#endif

constexpr std::int32_t kLanes = 4;

void RotatedUnits(float* x, std::int32_t pass, const PassShape& s, const std::array<bool, kMaxUnitsPerPass>& units,
                  const AnalysisTables& t) noexcept {
    // Factors of index i of this pass sit at passOffset + i - 1.
    const std::size_t offset = static_cast<std::size_t>(t.passOffset[static_cast<std::size_t>(pass)]);
    for (std::int32_t base = 0; base < kWindowLength; base += s.k4) {
        std::int32_t i = 1;
        while (i < s.kx) {
            if (!units[static_cast<std::size_t>(i)]) {
                ++i;
                continue;
            }
#if DTMF_HAVE_SSE2
            if (i + kLanes - 1 < s.kx && units[static_cast<std::size_t>(i + 1)] &&
                units[static_cast<std::size_t>(i + 2)] && units[static_cast<std::size_t>(i + 3)]) {
                RotatedQuad(x, s, base + i, base + s.k1 - i, offset + static_cast<std::size_t>(i - 1), t);
                i += kLanes;
                continue;
            }
#endif
            RotatedUnit(x, s, base + i, base + s.k1 - i, t.factors[offset + static_cast<std::size_t>(i - 1)]);
            ++i;
        }
    }
}

void Passes(float* x, const TransformPlan& plan, const AnalysisTables& t) noexcept {
    for (std::int32_t pass = 0; pass < kTransformPasses; ++pass) {
        const PassShape s = ShapeOf(pass);
        const auto& units = plan.units[static_cast<std::size_t>(pass)];
        UnrotatedUnits(x, s, units);
        RotatedUnits(x, pass, s, units, t);
    }
}

}  // namespace

const AnalysisTables& Tables() noexcept {
    static const AnalysisTables tables = MakeTables();
    return tables;
}

void FastFullTransform(float* values) noexcept {
    const AnalysisTables& t = Tables();
    for (std::int32_t i = 1; i < kWindowLength; ++i) {
        const std::int32_t j = t.bitReversed[static_cast<std::size_t>(i)];
        if (i > j) std::swap(values[i], values[j]);
    }
    Passes(values, t.fullPlan, t);
}

bool CannotReachFloor(const float* samples) noexcept {
    const AnalysisTables& t = Tables();
    // Four partial sums keep the loop free of a serial dependency.
    float partial[kLanes] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (std::int32_t i = 0; i < kWindowLength; i += kLanes) {
        for (std::int32_t l = 0; l < kLanes; ++l) {
            partial[l] += t.boundWeights[static_cast<std::size_t>(i + l)] * std::fabs(samples[i + l]);
        }
    }
    const double weightedSum = static_cast<double>(partial[0]) + partial[1] + partial[2] + partial[3];
    // A bin's amplitude M is at most 2 / N times the sum of the weighted magnitudes.
    const double amplitudeBound = 2.0 * weightedSum / kWindowLength;
    return amplitudeBound * (1.0 + kFloorBoundMargin) < t.floorAmplitude;
}

void DecisionLevels(const float* samples, float* scratch, BinLevels& levels) noexcept {
    const AnalysisTables& t = Tables();
    for (std::int32_t i = 0; i < kWindowLength; ++i) {
        const std::int32_t j = t.bitReversed[static_cast<std::size_t>(i)];
        scratch[i] = static_cast<float>(t.weights[static_cast<std::size_t>(j)] * samples[j]);
    }
    Passes(scratch, t.decisionPlan, t);
    const DecisionBins& bins = DecisionBinList();
    for (std::size_t b = 0; b < bins.size(); ++b) {
        levels[b] = BinLevel(scratch[bins[b]], scratch[kWindowLength - bins[b]], kWindowLength);
    }
}

}  // namespace detail
}  // namespace dtmf

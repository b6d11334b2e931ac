// The vocabulary the transform passes are written in: the shape of a pass, the lanes
// that carry its arithmetic (one value, four, or two windows' four each) and the layouts
// that say where each element is kept. Every set of lanes runs the same operations on
// each lane, so any of them gives the bits of the step-by-step transform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dtmf/analysis_format.h"
#include "dtmf/window_analysis.h"
#include "dtmf/simd_targets.h"

namespace dtmf {
namespace detail {

constexpr std::int32_t kRadix = 4;
constexpr double kSqrt2 = 1.4142135623730951;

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

// The arithmetic of the transform over a tiny vocabulary, once for a single lane and
// once for four lanes that run the same operations on four independent groups.
struct ScalarLanes {
    using V = float;
    static V Add(V a, V b) noexcept { return a + b; }
    static V Sub(V a, V b) noexcept { return a - b; }
    static V TimesSqrt2(V a) noexcept { return static_cast<float>(a * kSqrt2); }
    static void Rotate(V& a, V& b, double p, double q) noexcept {
        const double oldA = a;
        const double oldB = b;
        a = static_cast<float>(p * oldA + q * oldB);
        b = static_cast<float>(q * oldA - p * oldB);
    }
    static void RotateEach(V& a, V& b, const double* p, const double* q) noexcept { Rotate(a, b, *p, *q); }
    static V Power(V hk, V hMirror) noexcept { return BinPower(hk, hMirror, kWindowLength); }
};

#if DTMF_HAVE_SSE2
struct QuadLanes {
    using V = __m128;
    static V Add(V a, V b) noexcept { return _mm_add_ps(a, b); }
    static V Sub(V a, V b) noexcept { return _mm_sub_ps(a, b); }
    static V TimesSqrt2(V a) noexcept {
        const __m128d factor = _mm_set1_pd(kSqrt2);
        const __m128d lo = _mm_mul_pd(_mm_cvtps_pd(a), factor);
        const __m128d hi = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(a, a)), factor);
        return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
    }
    static void Rotate(V& a, V& b, double p, double q) noexcept {
        const __m128d pp = _mm_set1_pd(p);
        const __m128d qq = _mm_set1_pd(q);
        RotateBy(a, b, pp, pp, qq, qq);
    }
    static void RotateEach(V& a, V& b, const double* p, const double* q) noexcept {
        RotateBy(a, b, _mm_loadu_pd(p), _mm_loadu_pd(p + 2), _mm_loadu_pd(q), _mm_loadu_pd(q + 2));
    }
    static V Power(V hk, V hMirror) noexcept {
        const __m128 low = HalfPower(_mm_cvtps_pd(hk), _mm_cvtps_pd(hMirror));
        const __m128 high =
            HalfPower(_mm_cvtps_pd(_mm_movehl_ps(hk, hk)), _mm_cvtps_pd(_mm_movehl_ps(hMirror, hMirror)));
        return _mm_movelh_ps(low, high);
    }

private:
    // Lanes 0 and 1 rotate by pLo and qLo, lanes 2 and 3 by pHi and qHi.
    static void RotateBy(V& a, V& b, __m128d pLo, __m128d pHi, __m128d qLo, __m128d qHi) noexcept {
        const __m128d aLo = _mm_cvtps_pd(a);
        const __m128d aHi = _mm_cvtps_pd(_mm_movehl_ps(a, a));
        const __m128d bLo = _mm_cvtps_pd(b);
        const __m128d bHi = _mm_cvtps_pd(_mm_movehl_ps(b, b));
        const __m128d newALo = _mm_add_pd(_mm_mul_pd(pLo, aLo), _mm_mul_pd(qLo, bLo));
        const __m128d newAHi = _mm_add_pd(_mm_mul_pd(pHi, aHi), _mm_mul_pd(qHi, bHi));
        const __m128d newBLo = _mm_sub_pd(_mm_mul_pd(qLo, aLo), _mm_mul_pd(pLo, bLo));
        const __m128d newBHi = _mm_sub_pd(_mm_mul_pd(qHi, aHi), _mm_mul_pd(pHi, bHi));
        a = _mm_movelh_ps(_mm_cvtpd_ps(newALo), _mm_cvtpd_ps(newAHi));
        b = _mm_movelh_ps(_mm_cvtpd_ps(newBLo), _mm_cvtpd_ps(newBHi));
    }
    // BinPower of two lanes, the sum and difference each rounded to float on the way.
    static __m128 HalfPower(__m128d hk, __m128d hMirror) noexcept {
        const __m128d count = _mm_set1_pd(kWindowLength);
        const __m128d s = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_div_pd(_mm_add_pd(hk, hMirror), count)));
        const __m128d d = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_div_pd(_mm_sub_pd(hk, hMirror), count)));
        return _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(d, d), _mm_mul_pd(s, s)));
    }
};
#endif

// Where element p of the window is kept.
struct NaturalLayout {
    float* x;
    float Load(std::int32_t p) const noexcept { return x[p]; }
    void Store(std::int32_t p, float v) const noexcept { x[p] = v; }
};

constexpr std::int32_t kLanes = 4;
constexpr std::int32_t kQuarter = kWindowLength / kLanes;

// The lane of a quadruple that holds quarter q: the reversal of q's two bits. The
// bit-reversal permutation makes a quarter's two bits the lowest two of the sample's
// index, reversed, so in this order the lanes hold four consecutive samples.
constexpr std::int32_t QuarterLane(std::int32_t q) { return ((q & 1) << 1) | (q >> 1); }

#if DTMF_HAVE_SSE2
// The window's four quarters interleaved: element q * 1024 + m is float 4m + QuarterLane(q).
// The first five passes never mix quarters, so four-lane vector m holds element m of
// every quarter and the passes run on all four at once.
struct QuarterVectors {
    float* x;
    __m128 Load(std::int32_t m) const noexcept { return _mm_loadu_ps(x + kLanes * m); }
    void Store(std::int32_t m, __m128 v) const noexcept { _mm_storeu_ps(x + kLanes * m, v); }
};
#endif

constexpr std::int32_t InterleavedIndex(std::int32_t p) {
    return (p % kQuarter) * kLanes + QuarterLane(p / kQuarter);
}

struct InterleavedLayout {
    float* x;
    float Load(std::int32_t p) const noexcept { return x[InterleavedIndex(p)]; }
    void Store(std::int32_t p, float v) const noexcept { x[InterleavedIndex(p)] = v; }
};

#if DTMF_HAVE_AVX2
// The four-lane operations with each rotation and scaling formed in one 256-bit
// register of doubles instead of two 128-bit ones: the same operations on each lane.
struct QuadLanesAvx2 {
    using V = __m128;
    DTMF_TARGET_AVX2 static V Add(V a, V b) noexcept { return _mm_add_ps(a, b); }
    DTMF_TARGET_AVX2 static V Sub(V a, V b) noexcept { return _mm_sub_ps(a, b); }
    DTMF_TARGET_AVX2 static V TimesSqrt2(V a) noexcept {
        return _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(a), _mm256_set1_pd(kSqrt2)));
    }
    DTMF_TARGET_AVX2 static void Rotate(V& a, V& b, double p, double q) noexcept {
        RotateBy(a, b, _mm256_set1_pd(p), _mm256_set1_pd(q));
    }
    DTMF_TARGET_AVX2 static void RotateEach(V& a, V& b, const double* p, const double* q) noexcept {
        RotateBy(a, b, _mm256_loadu_pd(p), _mm256_loadu_pd(q));
    }
    DTMF_TARGET_AVX2 static V Power(V hk, V hMirror) noexcept {
        const __m256d count = _mm256_set1_pd(kWindowLength);
        const __m256d k = _mm256_cvtps_pd(hk);
        const __m256d m = _mm256_cvtps_pd(hMirror);
        const __m256d s = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_div_pd(_mm256_add_pd(k, m), count)));
        const __m256d d = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_div_pd(_mm256_sub_pd(k, m), count)));
        return _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(d, d), _mm256_mul_pd(s, s)));
    }
    DTMF_TARGET_AVX2 static void RotateBy(V& a, V& b, __m256d p, __m256d q) noexcept {
        const __m256d oldA = _mm256_cvtps_pd(a);
        const __m256d oldB = _mm256_cvtps_pd(b);
        a = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(p, oldA), _mm256_mul_pd(q, oldB)));
        b = _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_mul_pd(q, oldA), _mm256_mul_pd(p, oldB)));
    }
};

// Two windows side by side, each with its four lanes of QuadLanesAvx2: lanes 0 to 3 are
// the first window's, 4 to 7 the second's. The single-precision operations run on all
// eight at once; each rotation and scaling is formed in two registers of doubles, four
// lanes each, exactly as the four-lane operations form it.
struct OctLanesAvx2 {
    using V = __m256;
    DTMF_TARGET_AVX2 static V Add(V a, V b) noexcept { return _mm256_add_ps(a, b); }
    DTMF_TARGET_AVX2 static V Sub(V a, V b) noexcept { return _mm256_sub_ps(a, b); }
    DTMF_TARGET_AVX2 static V TimesSqrt2(V a) noexcept {
        const __m256d factor = _mm256_set1_pd(kSqrt2);
        return Join(_mm256_cvtpd_ps(_mm256_mul_pd(Low(a), factor)),
                    _mm256_cvtpd_ps(_mm256_mul_pd(High(a), factor)));
    }
    DTMF_TARGET_AVX2 static void Rotate(V& a, V& b, double p, double q) noexcept {
        const __m256d pp = _mm256_set1_pd(p);
        const __m256d qq = _mm256_set1_pd(q);
        const __m256d aLo = Low(a);
        const __m256d aHi = High(a);
        const __m256d bLo = Low(b);
        const __m256d bHi = High(b);
        a = Join(_mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(pp, aLo), _mm256_mul_pd(qq, bLo))),
                 _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(pp, aHi), _mm256_mul_pd(qq, bHi))));
        b = Join(_mm256_cvtpd_ps(_mm256_sub_pd(_mm256_mul_pd(qq, aLo), _mm256_mul_pd(pp, bLo))),
                 _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_mul_pd(qq, aHi), _mm256_mul_pd(pp, bHi))));
    }
    DTMF_TARGET_AVX2 static V Join(__m128 low, __m128 high) noexcept {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
    }

private:
    DTMF_TARGET_AVX2 static __m256d Low(V a) noexcept { return _mm256_cvtps_pd(_mm256_castps256_ps128(a)); }
    DTMF_TARGET_AVX2 static __m256d High(V a) noexcept {
        return _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1));
    }
};

// Two windows in the interleaved layout, quadruple by quadruple: float 8m + 4w + QuarterLane(q)
// holds element q * 1024 + m of window w, so that vector m carries quadruple m of both.
struct PairedVectors {
    float* x;
    DTMF_TARGET_AVX2 __m256 Load(std::int32_t m) const noexcept {
        return _mm256_loadu_ps(x + 2 * kLanes * m);
    }
    DTMF_TARGET_AVX2 void Store(std::int32_t m, __m256 v) const noexcept {
        _mm256_storeu_ps(x + 2 * kLanes * m, v);
    }
};
#endif

}  // namespace detail
}  // namespace dtmf

// The analysis gives the same bits on every platform: the library's cosine, sine,
// square root and logarithm are rounded to single precision, and every build keeps
// to IEEE double arithmetic without fused or widened operations. A change here means
// a platform decides differently from the others.
#include <doctest.h>

#include <cstdint>
#include <vector>

#include "dtmf/window_analysis.h"
#include "bit_hash.h"
#include "dtmf/fast_analysis.h"

namespace dtmf {
namespace {

using dtmf::test::Fnv1a;

// Windows from integer arithmetic only, so that the inputs themselves cannot differ:
// triangle waves near the key frequencies with a little pseudo-random noise.
std::vector<float> IntegerWindow(std::uint32_t seed, std::int32_t period, std::int32_t amplitude) {
    std::vector<float> w(kWindowLength);
    std::uint32_t state = seed;
    for (std::int32_t i = 0; i < kWindowLength; ++i) {
        const std::int32_t phase = i % period;
        const std::int32_t half = period / 2;
        const std::int32_t triangle =
            (phase < half ? phase : period - phase) * 4 * amplitude / period - amplitude;
        state = state * 1664525u + 1013904223u;
        const std::int32_t noise = static_cast<std::int32_t>(state >> 24) - 128;
        w[static_cast<std::size_t>(i)] = static_cast<float>(triangle + noise);
    }
    return w;
}

// Recorded on x86-64 Linux; the 32-bit Windows build must give the same.
constexpr std::uint64_t kRecordedTablesHash = 8821603569737422034ull;
constexpr std::uint64_t kRecordedLevelsHash = 11404661586382486217ull;

}  // namespace

TEST_CASE("weights, factors and levels are the same bits on every platform") {
    const detail::AnalysisTables& t = detail::Tables();
    Fnv1a tables;
    for (double w : t.weights) tables.Add(w);
    for (const RotationFactors& r : t.factors) {
        tables.Add(r.c1);
        tables.Add(r.s1);
        tables.Add(r.c2);
        tables.Add(r.s2);
    }
    Fnv1a levels;
    for (std::int32_t n = 0; n < 40; ++n) {
        // Periods of 45 to 127 samples: tones from about 700 to 1960 Hz.
        std::vector<float> w = IntegerWindow(static_cast<std::uint32_t>(n), 45 + 2 * n, 500 + 400 * n);
        ApplyHannWindow(w.data(), kWindowLength);
        FastHartleyTransform(w.data(), kWindowLength);
        LevelSpectrum(w.data(), kWindowLength);
        for (std::int32_t k = 1; k < kWindowLength / 2; ++k) levels.Add(w[static_cast<std::size_t>(k)]);
    }
    CHECK(tables.hash == kRecordedTablesHash);
    CHECK(levels.hash == kRecordedLevelsHash);
}

}  // namespace dtmf

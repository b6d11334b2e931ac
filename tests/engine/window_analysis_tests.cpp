/*
 * Checks the steps that turn a window of samples into decibel levels: Hann weighting, the fast
 * Hartley transform and the level spectrum. Each step is tested alone, and the whole chain through
 * AnalyseStepByStep. The transform is held against known results for impulses, against its own
 * inverse property and against a slow direct sum. The steps work in place, so tests that compare
 * before and after keep a copy of the input. Random windows come from fixed seeds, so a failure
 * can be repeated.
 */
#include <doctest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dtmf/window_analysis.h"
#include "engine_test_support.h"

namespace dtmf {
namespace {

// Absolute for the unit impulses, whose outputs stay below 1.5, and multiplied by the largest
// expected value in the other transform tests.
constexpr double kHartleyTolerance = 1e-6;

// The defining sum of the Hartley transform, in double precision.
std::vector<double> HartleySum(const std::vector<float>& x) {
    const std::size_t n = x.size();
    std::vector<double> cas(n);
    for (std::size_t m = 0; m < n; ++m) {
        const double a = 2.0 * test::kTestPi * static_cast<double>(m) / static_cast<double>(n);
        cas[m] = std::cos(a) + std::sin(a);
    }
    std::vector<double> out(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        // One period of the table serves every product because the function repeats after n: with
        // n = 4096, i = 3 and k = 2000 the index is 6000 % 4096 = 1904. The cost grows with n
        // squared, about 16.8 million terms at 4096.
        for (std::size_t i = 0; i < n; ++i) out[k] += x[i] * cas[(i * k) % n];
    }
    return out;
}

}  // namespace

TEST_CASE("a window of zeros gives the silent level in every bin") {
    std::vector<float> w = test::AnalyseStepByStep(std::vector<float>(kWindowLength, 0.0f));
    for (std::int32_t k = 1; k < kWindowLength / 2; ++k) REQUIRE(w[static_cast<std::size_t>(k)] == -200.0f);
    // Bin 0 and the upper half are not turned into levels, so they keep the zeros left by the
    // transform.
    CHECK(w[0] == 0.0f);
    CHECK(std::all_of(w.begin() + kWindowLength / 2, w.end(), [](float v) { return v == 0.0f; }));
}

TEST_CASE("a sinusoid centred on bin 32 gives its amplitude and the Hann skirt") {
    struct Case {
        double amplitude;
        double centreDb;
    };
    // The centre level is 20 log10(amplitude / 32767) - 6.02, where the last term is the Hann
    // window's mean of one half. For 10000 that is -10.31 - 6.02 = -16.33.
    for (const Case c : {Case{10000.0, -16.33}, Case{32767.0, -6.02}}) {
        CAPTURE(c.amplitude);
        std::vector<float> window(kWindowLength);
        for (std::int32_t i = 0; i < kWindowLength; ++i) {
            window[static_cast<std::size_t>(i)] =
                static_cast<float>(c.amplitude * std::cos(2.0 * test::kTestPi * 32 * i / kWindowLength));
        }
        const std::vector<float> levels = test::AnalyseStepByStep(window);
        // The epsilon is relative, which allows roughly 0.009 dB at -16.33.
        CHECK(levels[32] == doctest::Approx(c.centreDb).epsilon(0.0005));
        // Neighbours: half the amplitude, 6.02 dB down; then the Hann window's first zeros.
        CHECK(levels[31] == doctest::Approx(c.centreDb - 6.02).epsilon(0.0005));
        CHECK(levels[33] == doctest::Approx(c.centreDb - 6.02).epsilon(0.0005));
        // In exact arithmetic these bins would be zero, so only rounding noise is left here.
        CHECK(levels[30] < -120.0f);
        CHECK(levels[34] < -120.0f);
    }
}

TEST_CASE("Hann weights of a window of ones") {
    std::vector<float> w(kWindowLength, 1.0f);
    ApplyHannWindow(w.data(), kWindowLength);
    CHECK(w[0] == 0.0f);
    CHECK(w[1024] == 0.5f);
    CHECK(w[3072] == 0.5f);
    CHECK(w[2048] == 1.0f);
    // The weights mirror around 2048 and must match exactly. Index 0 has no partner in the window,
    // so the loop starts at 1.
    for (std::int32_t i = 1; i < kWindowLength; ++i) {
        REQUIRE(w[static_cast<std::size_t>(i)] == w[static_cast<std::size_t>(kWindowLength - i)]);
    }
}

TEST_CASE("transform of unit impulses") {
    for (const std::int32_t at : {0, 5, 1000, 4095}) {
        CAPTURE(at);
        std::vector<float> w(kWindowLength, 0.0f);
        w[static_cast<std::size_t>(at)] = 1.0f;
        FastHartleyTransform(w.data(), kWindowLength);
        for (std::int32_t k = 0; k < kWindowLength; ++k) {
            // An impulse at position m transforms to cos + sin of 2 pi m k / N without any
            // scaling; at position 0 every output is 1.
            const double a = 2.0 * test::kTestPi * at * k / kWindowLength;
            REQUIRE(std::fabs(w[static_cast<std::size_t>(k)] - (std::cos(a) + std::sin(a))) <
                    kHartleyTolerance);
        }
    }
}

TEST_CASE("transforming twice gives N times the input") {
    std::mt19937 rng(7);
    const std::vector<float> original = test::NoiseWindow(rng, 32767.0);
    std::vector<float> w = original;
    FastHartleyTransform(w.data(), kWindowLength);
    FastHartleyTransform(w.data(), kWindowLength);
    double largest = 0.0;
    // The error bound follows the largest expected output. That can reach 32767 * 4096, about
    // 1.34e8, which allows an error of about 134.
    for (float v : original) largest = std::max(largest, std::fabs(static_cast<double>(v)) * kWindowLength);
    for (std::size_t i = 0; i < w.size(); ++i) {
        REQUIRE(std::fabs(w[i] - static_cast<double>(original[i]) * kWindowLength) <
                kHartleyTolerance * largest);
    }
}

TEST_CASE("the transform agrees with the defining sum for every power of 4") {
    std::mt19937 rng(11);
    for (const std::int32_t n : {4, 16, 64, 256, 1024, 4096}) {
        CAPTURE(n);
        const std::vector<float> x = test::NoiseWindow(rng, 32767.0, n);
        std::vector<float> w = x;
        FastHartleyTransform(w.data(), n);
        const std::vector<double> expected = HartleySum(x);
        double largest = 0.0;
        // Small coefficients are what remains after large terms cancel, so the error is measured
        // against the largest one and not bin by bin.
        for (double v : expected) largest = std::max(largest, std::fabs(v));
        for (std::size_t k = 0; k < w.size(); ++k) {
            CAPTURE(k);
            REQUIRE(std::fabs(w[k] - expected[k]) < kHartleyTolerance * largest);
        }
    }
}

TEST_CASE("the level spectrum writes only bins 1 to 2047") {
    std::mt19937 rng(3);
    const std::vector<float> before = test::NoiseWindow(rng, 1e6);
    std::vector<float> after = before;
    LevelSpectrum(after.data(), kWindowLength);
    // A level combines coefficients k and N - k. Bins 0 and 2048 are their own mirror images and
    // stay as they were, like the rest of the upper half.
    CHECK(after[0] == before[0]);
    CHECK(std::equal(after.begin() + kWindowLength / 2, after.end(), before.begin() + kWindowLength / 2));
    // The bins themselves now hold levels: far below the raw coefficients.
    CHECK(std::all_of(after.begin() + 1, after.begin() + kWindowLength / 2,
                      [](float v) { return v < 100.0f; }));
}

// The value -200 stands for a power of exactly zero and is not a lower limit: 1e-6 in one
// coefficient gives about -279.5 dB, which is below the silent level. Code that compares levels
// cannot take -200 as the minimum.
TEST_CASE("a level below -200 dB is not clamped") {
    // A power sum that is tiny but not zero.
    CHECK(BinLevel(1e-6f, 0.0f, kWindowLength) < -200.0f);
    CHECK(BinLevel(0.0f, 0.0f, kWindowLength) == -200.0f);
    CHECK(BinLevel(32767.0f * kWindowLength / 2, 32767.0f * kWindowLength / 2, kWindowLength) == 0.0f);
}

TEST_CASE("a rotation by a unit factor pair is a reflection") {
    const double angle = 0.3;
    const float p = static_cast<float>(std::cos(angle));
    const float q = static_cast<float>(std::sin(angle));
    float a = 1.0f;
    float b = 0.0f;
    RotatePair(a, b, p, q);
    CHECK(a == p);
    CHECK(b == q);
    float c = 1234.5f;
    float d = -987.25f;
    // Applied twice, a reflection restores the pair, since p * p + q * q = 1; a true rotation
    // would have turned it by twice the angle.
    RotatePair(c, d, p, q);
    RotatePair(c, d, p, q);
    CHECK(c == doctest::Approx(1234.5f).epsilon(1e-6));
    CHECK(d == doctest::Approx(-987.25f).epsilon(1e-6));
}

}  // namespace dtmf

// The fast path against the step-by-step reference: identical tables, identical
// transforms, identical decision levels, and a floor bound that never lies.
#include <doctest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "dtmf/decision.h"
#include "dtmf/keypad.h"
#include "engine_test_support.h"
#include "dtmf/fast_analysis.h"

namespace dtmf {
namespace {

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A varied set of windows: silence, noise of many sizes, keys, near-threshold and
// near-floor keys, single tones, keys buried in noise, and clipped extremes.
std::vector<std::vector<float>> VariedWindows() {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::vector<float>> windows;
    windows.push_back(std::vector<float>(kWindowLength, 0.0f));
    windows.push_back(std::vector<float>(kWindowLength, 32767.0f));
    for (double amplitude : {1.0, 30.0, 1000.0, 2000.0, 32767.0})
        windows.push_back(test::NoiseWindow(rng, amplitude));
    for (int n = 0; n < 160; ++n) {
        const double row = kNominalRowHz[n % 4] + (unit(rng) - 0.5) * 60.0;
        const double column = kNominalColumnHz[(n / 4) % 4] + (unit(rng) - 0.5) * 60.0;
        // Amplitudes around the floor (about 2050 to 2400) and well above it.
        const double amplitude = n % 3 == 0 ? 1900.0 + 600.0 * unit(rng) : 500.0 + 9000.0 * unit(rng);
        std::vector<float> w = test::ToneWindow({{row, amplitude}, {column, amplitude * (0.5 + unit(rng))}});
        const double noise = n % 5 == 0 ? 0.0 : 3000.0 * unit(rng);
        for (float& v : w) v = std::trunc(v + static_cast<float>((unit(rng) - 0.5) * noise));
        windows.push_back(std::move(w));
    }
    for (double hz : kNominalRowHz) windows.push_back(test::ToneWindow({{hz, 8000.0}}));
    return windows;
}

}  // namespace

TEST_CASE("precomputed weights and rotation factors equal the values computed afresh") {
    const detail::AnalysisTables& t = detail::Tables();
    std::vector<float> ones(kWindowLength, 1.0f);
    ApplyHannWindow(ones.data(), kWindowLength);
    for (std::int32_t i = 0; i < kWindowLength; ++i) {
        CAPTURE(i);
        REQUIRE(SameBits(t.weights[static_cast<std::size_t>(i)], HannWeight(i, kWindowLength)));
        // The weight times one is the stored weight itself.
        REQUIRE(SameBits(static_cast<float>(t.weights[static_cast<std::size_t>(i)]),
                         ones[static_cast<std::size_t>(i)]));
    }
    std::size_t index = 0;
    for (std::int32_t k4 = 4, pass = 0; k4 <= kWindowLength; k4 *= 4, ++pass) {
        CHECK(t.passOffset[static_cast<std::size_t>(pass)] == static_cast<std::int32_t>(index));
        for (std::int32_t i = 1; i < k4 / 8; ++i, ++index) {
            CAPTURE(k4);
            CAPTURE(i);
            const RotationFactors fresh = ComputeRotationFactors(kWindowLength, k4 / 4, i);
            const RotationFactors& kept = t.factors[index];
            REQUIRE(SameBits(kept.c1, fresh.c1));
            REQUIRE(SameBits(kept.s1, fresh.s1));
            REQUIRE(SameBits(kept.c2, fresh.c2));
            REQUIRE(SameBits(kept.s2, fresh.s2));
        }
    }
    CHECK(index == t.factors.size());
}

TEST_CASE("the fast transform is bit-identical to the step-by-step transform") {
    std::mt19937 rng(99);
    std::vector<std::vector<float>> inputs = VariedWindows();
    for (double amplitude : {1e-3, 1.0, 32767.0, 1e7}) inputs.push_back(test::NoiseWindow(rng, amplitude));
    test::ForEachVectorWidth([&](detail::VectorWidth width) {
        CAPTURE(static_cast<int>(width));
        for (std::size_t n = 0; n < inputs.size(); ++n) {
            CAPTURE(n);
            std::vector<float> reference = inputs[n];
            std::vector<float> fast = inputs[n];
            FastHartleyTransform(reference.data(), kWindowLength);
            detail::FastFullTransform(fast.data());
            for (std::size_t k = 0; k < reference.size(); ++k) {
                CAPTURE(k);
                REQUIRE(SameBits(fast[k], reference[k]));
            }
        }
    });
}

TEST_CASE("decision levels are bit-identical to the full analysis and decide the same codes") {
    const std::vector<std::vector<float>> windows = VariedWindows();
    std::vector<float> scratch(detail::kPairScratchLength);
    int keysFound = 0;
    test::ForEachVectorWidth([&](detail::VectorWidth width) {
        CAPTURE(static_cast<int>(width));
        keysFound = 0;
        for (std::size_t n = 0; n < windows.size(); ++n) {
            CAPTURE(n);
            const std::vector<float> reference = test::AnalyseStepByStep(windows[n]);
            const std::vector<float> before = windows[n];
            detail::BinLevels levels{};
            detail::DecisionLevels(windows[n].data(), scratch.data(), levels);
            CHECK(windows[n] == before);
            for (std::size_t b = 0; b < levels.size(); ++b) {
                CAPTURE(DecisionBinList()[b]);
                REQUIRE(SameBits(levels[b], reference[static_cast<std::size_t>(DecisionBinList()[b])]));
            }
            // The levels the recogniser keeps, which leave out what no threshold can read;
            // and the same with the window analysed beside another, on either side.
            detail::BinLevels deciding{};
            detail::DecidingLevels(windows[n].data(), scratch.data(), deciding);
            const std::vector<float>& other = windows[(n * 7 + 3) % windows.size()];
            detail::BinLevels pairedFirst{};
            detail::BinLevels pairedSecond{};
            detail::BinLevels otherLevels{};
            detail::DecidingLevelsOfPair(windows[n].data(), other.data(), scratch.data(), pairedFirst,
                                         otherLevels);
            detail::DecidingLevelsOfPair(other.data(), windows[n].data(), scratch.data(), otherLevels,
                                         pairedSecond);
            for (std::size_t b = 0; b < levels.size(); ++b) {
                CAPTURE(DecisionBinList()[b]);
                REQUIRE(SameBits(pairedFirst[b], deciding[b]));
                REQUIRE(SameBits(pairedSecond[b], deciding[b]));
            }
            for (std::int32_t threshold : {1, 10, 24, 40, 41, 42, 43, 90}) {
                const SymbolCode code = DetectSymbol(reference.data(), kWindowLength, threshold);
                REQUIRE(DetectSymbolFromBins(levels, threshold) == code);
                REQUIRE(DetectSymbolFromBins(deciding, threshold) == code);
                if (threshold == kDefaultThreshold && code >= 0) ++keysFound;
            }
        }
    });
    // The set must exercise both outcomes to mean anything.
    CHECK(keysFound > 20);
    CHECK(keysFound < static_cast<int>(windows.size()) - 20);
}

TEST_CASE("the floor bound claims only windows whose every centre level lies at or below the floor") {
    std::vector<std::vector<float>> windows = VariedWindows();
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Near the bound itself: keys and noise whose amplitude just reaches the floor.
    for (int n = 0; n < 300; ++n) {
        const double amplitude = 900.0 + 1400.0 * unit(rng);
        std::vector<float> w = n % 2 == 0 ? test::ToneWindow({{kNominalRowHz[n % 4], amplitude}})
                                          : test::NoiseWindow(rng, amplitude * 1.6);
        windows.push_back(std::move(w));
    }
    std::vector<float> loudestCentres;
    for (const std::vector<float>& w : windows) {
        const std::vector<float> levels = test::AnalyseStepByStep(w);
        float loudest = -1000.0f;
        for (const ToneGroup* group : {&kColumnTones, &kRowTones}) {
            for (const Tone& tone : *group) {
                loudest = std::max(loudest,
                                   levels[static_cast<std::size_t>(ToneBin(kWindowLength, tone.centreHz))]);
            }
        }
        loudestCentres.push_back(loudest);
    }
    // Every width sums the same partial sums in the same order, so they claim the same windows.
    std::vector<std::vector<bool>> claimsByWidth;
    test::ForEachVectorWidth([&](detail::VectorWidth width) {
        CAPTURE(static_cast<int>(width));
        int claimed = 0;
        int nearMisses = 0;
        std::vector<bool> claims;
        for (std::size_t n = 0; n < windows.size(); ++n) {
            CAPTURE(n);
            claims.push_back(detail::CannotReachFloor(windows[n].data()));
            // From the window's segment sums, at the steps of Quality 4 and 3, the bound
            // settles the quiet and the loud windows itself and claims just the same ones.
            for (std::int32_t step : {detail::kMinSegment, detail::kMaxSegment}) {
                CAPTURE(step);
                std::vector<float> sums(static_cast<std::size_t>(kWindowLength / step));
                detail::SegmentMagnitudes(windows[n].data(), step, kWindowLength / step, sums.data());
                REQUIRE(detail::CannotReachFloor(windows[n].data(), sums.data(), step) == claims.back());
            }
            if (claims.back()) {
                ++claimed;
                REQUIRE(loudestCentres[n] <= kToneFloorDb);
            } else if (loudestCentres[n] <= kToneFloorDb && loudestCentres[n] > kToneFloorDb - 3.0) {
                ++nearMisses;
            }
        }
        // The bound must decide a good share of quiet windows, and be tested close to its edge.
        CHECK(claimed > 100);
        CHECK(nearMisses > 10);
        claimsByWidth.push_back(claims);
    });
    for (const std::vector<bool>& claims : claimsByWidth) CHECK(claims == claimsByWidth.front());
}

TEST_CASE("the floor power divides the levels above the floor from the rest") {
    const detail::AnalysisTables& t = detail::Tables();
    // Without the check the recogniser computes every level, which is right but slower.
    REQUIRE(t.floorPowerChecked);
    CHECK(!(PowerLevel(t.floorPower) > kToneFloorDb));
    CHECK(PowerLevel(std::nextafter(t.floorPower, 1e30f)) > kToneFloorDb);
    // Row tones whose centre level crosses the floor, under a loud column tone.
    std::mt19937 rng(11);
    std::vector<float> scratch(kWindowLength);
    int onEitherSide[2] = {0, 0};
    for (int n = 0; n < 200; ++n) {
        const double amplitude = 1900.0 + 700.0 * n / 200.0;
        const std::vector<float> w =
            test::ToneWindow({{kNominalRowHz[n % 4], amplitude}, {kNominalColumnHz[n % 4], amplitude * 8.0}});
        detail::BinLevels levels{};
        detail::BinLevels deciding{};
        detail::DecisionLevels(w.data(), scratch.data(), levels);
        detail::DecidingLevels(w.data(), scratch.data(), deciding);
        const std::size_t rowCentre = t.toneBins[kToneGroupSize + static_cast<std::size_t>(n % 4)][0];
        ++onEitherSide[levels[rowCentre] > kToneFloorDb ? 1 : 0];
        for (std::int32_t threshold = kMinThreshold; threshold <= kMaxThreshold; ++threshold) {
            CAPTURE(n);
            CAPTURE(threshold);
            REQUIRE(DetectSymbolFromBins(deciding, threshold) == DetectSymbolFromBins(levels, threshold));
        }
    }
    CHECK(onEitherSide[0] > 10);
    CHECK(onEitherSide[1] > 10);
}

}  // namespace dtmf

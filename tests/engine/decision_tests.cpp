/*
 * Checks the symbol decision on level spectra built by hand, so that no signal or transform takes
 * part. Each spectrum is a flat background with a few bins raised. The first test case pins the
 * mapping from frequency to bin, on which the bin numbers written into the later tables depend.
 * Those later cases pass their spectra to the detector, to its variant that reads the decision
 * bins alone, and to the check of a single tone.
 */
#include <doctest.h>

#include <string>
#include <utility>
#include <vector>

#include "dtmf/decision.h"

namespace dtmf {
namespace {

constexpr float kBackgroundDb = -100.0f;

struct BinLevelSpec {
    std::int32_t bin;
    float db;
};

// Bins not named keep the background, and a bin named twice takes the last level given. The bin
// numbers index the vector unchecked, so they must lie between 0 and kWindowLength - 1.
std::vector<float> HandMadeSpectrum(const std::vector<BinLevelSpec>& bins, float background = kBackgroundDb) {
    std::vector<float> levels(kWindowLength, background);
    for (const BinLevelSpec& b : bins) levels[static_cast<std::size_t>(b.bin)] = b.db;
    return levels;
}

// Entry i holds the level of bin DecisionBinList()[i]: compact[0] is bin 29, compact[1] is bin 32.
std::array<float, kDecisionBinCount> CompactLevels(const std::vector<float>& levels) {
    std::array<float, kDecisionBinCount> compact{};
    for (std::size_t i = 0; i < compact.size(); ++i) {
        compact[i] = levels[static_cast<std::size_t>(DecisionBinList()[i])];
    }
    return compact;
}

}  // namespace

TEST_CASE("the bin rule puts every tone where the decision looks for it") {
    struct Expected {
        std::int32_t centre, lower, upper;
    };
    const Expected columns[] = {{56, 52, 61}, {62, 57, 67}, {69, 64, 73}, {76, 69, 82}};
    const Expected rows[] = {{32, 29, 36}, {36, 32, 39}, {40, 36, 43}, {44, 40, 47}};
    for (int i = 0; i < kToneGroupSize; ++i) {
        CAPTURE(i);
        CHECK(ToneBin(kWindowLength, kColumnTones[i].centreHz) == columns[i].centre);
        CHECK(ToneBin(kWindowLength, kColumnTones[i].lowerHz) == columns[i].lower);
        CHECK(ToneBin(kWindowLength, kColumnTones[i].upperHz) == columns[i].upper);
        CHECK(ToneBin(kWindowLength, kRowTones[i].centreHz) == rows[i].centre);
        CHECK(ToneBin(kWindowLength, kRowTones[i].lowerHz) == rows[i].lower);
        CHECK(ToneBin(kWindowLength, kRowTones[i].upperHz) == rows[i].upper);
    }
    // The nominal frequencies of the shifted centres would truncate one bin lower.
    const std::pair<std::int32_t, std::int32_t> nominal[] = {
        {770, 35}, {852, 39}, {941, 43}, {1477, 68}, {1633, 75}};
    for (const auto& [hz, bin] : nominal) CHECK(ToneBin(kWindowLength, hz) == bin);
    // Eight tones with three bins each make 24 entries, but bins 32, 40 and 69 serve two tones and
    // 36 serves three, which leaves 19. The comparison fixes the ascending order as well.
    const DecisionBins expected = {29, 32, 36, 39, 40, 43, 44, 47, 52, 56,
                                   57, 61, 62, 64, 67, 69, 73, 76, 82};
    CHECK(DecisionBinList() == expected);
}

TEST_CASE("hand-made level spectra") {
    struct Case {
        const char* what;
        std::vector<BinLevelSpec> bins;
        std::int32_t threshold;
        SymbolCode expected;
        float background = kBackgroundDb;
    };
    // Row 1 at -10 dB over references at -34 differs by exactly 24, so threshold 24 rejects it and
    // 23 accepts it. Rows 1 and 2 cancel because each centre (32 and 36) is a reference bin of the
    // other, making both differences 0. Column 3's centre, 69, is likewise column 4's lower
    // reference, but 76 is no reference of column 3, so column 3 still stands out.
    const Case cases[] = {
        {"silence", {}, 24, kNoSymbol, -200.0f},
        {"row 1 and column 1", {{32, -10}, {56, -10}}, 24, 1},
        {"row 2 and column 2", {{36, -10}, {62, -10}}, 24, 5},
        {"differences of exactly the threshold",
         {{32, -10}, {56, -10}, {29, -34}, {36, -34}, {52, -34}, {61, -34}},
         24,
         kNoSymbol},
        {"the same spectrum one dB lower",
         {{32, -10}, {56, -10}, {29, -34}, {36, -34}, {52, -34}, {61, -34}},
         23,
         1},
        {"a row level of exactly the floor", {{32, -30.0f}, {56, -10}}, 24, kNoSymbol},
        {"a row level just above the floor", {{32, -29.99f}, {56, -10}}, 24, 1},
        {"a column tone without a row tone", {{56, -10}}, 24, kNoSymbol},
        {"the first column and the first row win", {{32, -10}, {40, -10}, {56, -10}, {69, -10}}, 24, 1},
        {"rows 1 and 2 find each other in a reference bin", {{32, -10}, {36, -10}, {56, -10}}, 24, kNoSymbol},
        {"column 4 is never reached when column 3 stands out", {{32, -10}, {69, -10}, {76, -10}}, 24, 3},
        {"row 4 and column 4", {{44, -10}, {76, -10}}, 24, kSymbolD},
        {"row 4 and column 1", {{44, -10}, {56, -10}}, 24, kStarSymbol},
        {"row 4 and column 3", {{44, -10}, {69, -10}}, 24, kHashSymbol},
        {"of columns 2 and 4 the lower wins", {{32, -10}, {62, -10}, {76, -10}}, 24, 2},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        const std::vector<float> levels = HandMadeSpectrum(c.bins, c.background);
        CHECK(DetectSymbol(levels.data(), kWindowLength, c.threshold) == c.expected);
        CHECK(DetectSymbolFromBins(CompactLevels(levels), c.threshold) == c.expected);
    }
}

TEST_CASE("a tone stands out only by strictly more than the threshold and above the floor") {
    struct Case {
        float centre, lower, upper;
        std::int32_t threshold;
        bool expected;
    };
    // Both references must lie low enough: -50 on one side does not make up for -34 on the other.
    // A centre of -30 fails in spite of a 60 dB difference, because it only equals the floor.
    const Case cases[] = {
        {-10, -34, -50, 24, false},  {-10, -34.001f, -50, 24, true}, {-10, -50, -34, 24, false},
        {-30, -90, -90, 24, false},  {-29.9f, -90, -90, 24, true},   {-5, -95, -95, 90, false},
        {-5, -96, -95.5f, 90, true}, {0, -1, -2, 1, false},          {0, -1.5f, -2, 1, true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.centre);
        CAPTURE(c.lower);
        CAPTURE(c.upper);
        CAPTURE(c.threshold);
        const std::vector<float> levels = HandMadeSpectrum({{56, c.centre}, {52, c.lower}, {61, c.upper}});
        // These frequencies fall in bins 56, 52 and 61, the three set above.
        CHECK(ToneStandsOut(levels.data(), kWindowLength, 1209, 1140, 1320, c.threshold) == c.expected);
    }
}

TEST_CASE("every key of the key table is found from its two centre bins") {
    for (int r = 0; r < kToneGroupSize; ++r) {
        for (int c = 0; c < kToneGroupSize; ++c) {
            CAPTURE(r);
            CAPTURE(c);
            const std::vector<float> levels =
                HandMadeSpectrum({{ToneBin(kWindowLength, kRowTones[r].centreHz), -10},
                                  {ToneBin(kWindowLength, kColumnTones[c].centreHz), -10}});
            // Every other tone's centre stays at the background, below the floor, so just one row
            // and one column can stand out.
            const SymbolCode code = DetectSymbol(levels.data(), kWindowLength, 24);
            CHECK(code == kKeyTable[r][c]);
        }
    }
}

}  // namespace dtmf

// Synthetic DTMF windows through the whole step-by-step analysis and the decision.
#include <doctest.h>

#include <vector>

#include "dtmf/decision.h"
#include "dtmf/keypad.h"
#include "engine_test_support.h"

namespace dtmf {
namespace {

// Even three such tones together peak at 24000, inside the 16-bit range.
constexpr double kStrong = 8000.0;

// Runs the tones through the same path as a real window, from samples to levels to the decision,
// so a failure here can come from either stage.
SymbolCode Decide(const std::vector<test::ToneSpec>& tones, std::int32_t threshold = kDefaultThreshold) {
    const std::vector<float> levels = test::AnalyseStepByStep(test::ToneWindow(tones));
    return DetectSymbol(levels.data(), kWindowLength, threshold);
}

// Calls check with the row frequency, column frequency and code of each key. The captures are
// still in scope during the call, so a failing check prints the pair it was working on.
template <typename Check>
void ForEveryKey(Check check) {
    for (int r = 0; r < kToneGroupSize; ++r) {
        for (int c = 0; c < kToneGroupSize; ++c) {
            CAPTURE(kNominalRowHz[r]);
            CAPTURE(kNominalColumnHz[c]);
            check(kNominalRowHz[r], kNominalColumnHz[c], kKeyTable[r][c]);
        }
    }
}

}  // namespace

TEST_CASE("every key at amplitude 8000 yields its own code") {
    ForEveryKey([](double row, double column, SymbolCode key) {
        CHECK(Decide({{row, kStrong}, {column, kStrong}}) == key);
    });
}

TEST_CASE("a single tone yields no key") {
    // A key needs a tone from each group, so a lone row or column tone must not be completed by
    // leakage into the other group.
    for (const auto* group : {&kNominalRowHz, &kNominalColumnHz}) {
        for (const double hz : *group) {
            CAPTURE(hz);
            CHECK(Decide({{hz, kStrong}}) == kNoSymbol);
        }
    }
}

// For a tone centred on a bin, amplitude 2400 gives about -28.7 dB and 2050 about -30.1 dB; tones
// between bins read somewhat lower. The two amplitudes enclose the floor from both sides.
TEST_CASE("amplitude 2400 is found and 2050 stays at or below the floor") {
    struct Case {
        double amplitude;
        bool found;
    };
    for (const Case c : {Case{2400.0, true}, Case{2050.0, false}}) {
        CAPTURE(c.amplitude);
        ForEveryKey([&](double row, double column, SymbolCode key) {
            CHECK(Decide({{row, c.amplitude}, {column, c.amplitude}}) == (c.found ? key : kNoSymbol));
        });
    }
}

// At 88200 Hz a bin of a 4096-sample window is about 21.5 Hz wide, so 19 Hz is less than one bin
// and 45 Hz a little more than two.
TEST_CASE("offsets up to 19 Hz are tolerated and 45 Hz is not") {
    SUBCASE("both tones 19 Hz away, in every direction") {
        for (const double rowOffset : {-19.0, 19.0}) {
            for (const double columnOffset : {-19.0, 19.0}) {
                CAPTURE(rowOffset);
                CAPTURE(columnOffset);
                ForEveryKey([&](double row, double column, SymbolCode key) {
                    CHECK(Decide({{row + rowOffset, kStrong}, {column + columnOffset, kStrong}}) == key);
                });
            }
        }
    }
    SUBCASE("one tone 45 Hz away") {
        for (const double offset : {-45.0, 45.0}) {
            CAPTURE(offset);
            ForEveryKey([&](double row, double column, SymbolCode) {
                // Only one tone is moved at a time, so each group has to reject the offset without
                // help from the other.
                CHECK(Decide({{row + offset, kStrong}, {column, kStrong}}) == kNoSymbol);
                CHECK(Decide({{row, kStrong}, {column + offset, kStrong}}) == kNoSymbol);
            });
        }
    }
}

// Values 41 and 42 are not pinned down, so the switch may move within that gap without failing
// this test.
TEST_CASE("thresholds up to 40 find every key and 43 or more none") {
    struct Case {
        std::int32_t threshold;
        bool found;
    };
    for (const Case c :
         {Case{1, true}, Case{24, true}, Case{40, true}, Case{43, false}, Case{60, false}, Case{90, false}}) {
        CAPTURE(c.threshold);
        ForEveryKey([&](double row, double column, SymbolCode key) {
            CHECK(Decide({{row, kStrong}, {column, kStrong}}, c.threshold) == (c.found ? key : kNoSymbol));
        });
    }
}

TEST_CASE("two tones of one group together with a tone of the other") {
    struct Case {
        double first, second, other;
        SymbolCode expected;
    };
    const auto [r1, r2, r3, r4] = kNominalRowHz;
    const auto [c1, c2, c3, c4] = kNominalColumnHz;
    // All tones are equally strong, and no simple rule such as "the lower tone wins" gives these
    // codes: c2 with c3 yields 3, the key of c3, while c2 with c4 yields 2, the key of c2. A
    // change to the decision's search order or neighbour checks can show up here first.
    const Case cases[] = {
        // Two column tones with the first row tone.
        {c1, c2, r1, kNoSymbol},
        {c1, c3, r1, 1},
        {c1, c4, r1, 1},
        {c2, c3, r1, 3},
        {c2, c4, r1, 2},
        {c3, c4, r1, 3},
        // Two row tones with the first column tone.
        {r1, r2, c1, kNoSymbol},
        {r1, r3, c1, 1},
        {r1, r4, c1, 1},
        {r2, r3, c1, kNoSymbol},
        {r2, r4, c1, 4},
        {r3, r4, c1, kNoSymbol},
    };
    for (const Case& c : cases) {
        CAPTURE(c.first);
        CAPTURE(c.second);
        CAPTURE(c.other);
        CHECK(Decide({{c.first, kStrong}, {c.second, kStrong}, {c.other, kStrong}}) == c.expected);
    }
}

}  // namespace dtmf

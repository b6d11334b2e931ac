// Bad formats, absurd sizes and exhausted memory leave the recogniser as it was.
#include <doctest.h>

#include <vector>

#include "dtmf/convert_rate.h"
#include "engine_test_support.h"
#include "failing_allocator.h"

namespace dtmf {
namespace {

// Everything of a recogniser that a caller can observe, plus its pending samples.
struct Snapshot {
    bool recognizing;
    SymbolCode last;
    std::int32_t pending;
    std::int64_t stream;
    std::vector<float> samples;
    bool operator==(const Snapshot& o) const {
        return recognizing == o.recognizing && last == o.last && pending == o.pending && stream == o.stream &&
               samples == o.samples;
    }
};

Snapshot Take(const RecognizerCore& core) {
    return Snapshot{core.IsRecognizing(), core.LastSymbol(), core.PendingCount(), core.StreamLength(),
                    test::PendingSamples(core)};
}

// A running recogniser at 8000 Hz mono that holds key 1 and some pending samples.
void Prepare(RecognizerCore& core, test::Recorder& rec) {
    rec.Attach(core);
    core.SetFormatArray(8000, 1);
    core.StartRecognize();
    const std::vector<std::int16_t> key = test::KeySamples(1, 8000, 1000, 8000);
    REQUIRE(core.PushBlock(key.data(), 1000) == PushResult::Accepted);
    REQUIRE(core.LastSymbol() == 1);
}

}  // namespace

TEST_CASE("a format outside the valid range makes PushBlock ignore the block") {
    struct Case {
        std::int32_t rate, channels;
    };
    const std::vector<std::int16_t> block(800, 100);
    for (const Case c :
         {Case{0, 1}, Case{-8000, 1}, Case{INT32_MIN, 2}, Case{8000, 0}, Case{8000, 3}, Case{8000, -1}}) {
        CAPTURE(c.rate);
        CAPTURE(c.channels);
        RecognizerCore core;
        test::Recorder rec;
        Prepare(core, rec);
        const Snapshot before = Take(core);
        core.SetFormatArray(c.rate, c.channels);
        CHECK(core.ArrayFrequency() == c.rate);
        CHECK(core.ArrayChannels() == c.channels);
        CHECK(core.PushBlock(block.data(), 800) == PushResult::InvalidFormat);
        CHECK(Take(core) == before);
        // A valid format afterwards carries on with nothing lost.
        core.SetFormatArray(8000, 1);
        CHECK(core.PushBlock(block.data(), 800) == PushResult::Accepted);
        CHECK(core.StreamLength() == before.stream + 8820);
        CHECK(rec.Codes() == std::vector<SymbolCode>{1});
    }
}

TEST_CASE("a block whose conversion cannot be held is refused with nothing changed") {
    struct Case {
        const char* what;
        std::int32_t rate, channels, elements;
    };
    const Case cases[] = {
        {"1 Hz: 100000 elements would give 8.8 billion samples", 1, 1, 100000},
        {"1 Hz stereo", 1, 2, 100000},
        {"3 Hz: just past the 32-bit count", 3, 1, 73100},
        {"3 Hz stereo: the fold would fit, the converted block does not", 3, 2, 73100},
    };
    const std::vector<std::int16_t> block(100000, 1);
    for (const Case& c : cases) {
        CAPTURE(c.what);
        RecognizerCore core;
        test::Recorder rec;
        Prepare(core, rec);
        const Snapshot before = Take(core);
        core.SetFormatArray(c.rate, c.channels);
        CHECK(ConvertedLength(c.elements, c.rate) > INT32_MAX);
        CHECK(core.PushBlock(block.data(), c.elements) == PushResult::TooLarge);
        CHECK(Take(core) == before);
        CHECK(rec.seen.empty());
    }
}

TEST_CASE("exhausted memory at any allocation of PushBlock leaves the recogniser as it was") {
    // Blocks of every kind: the first block of a recogniser, too short for a window; one
    // that completes windows and ends the held key; a stereo one; and the first block a
    // recogniser analyses, which needs the analysis scratch as well.
    struct Case {
        const char* what;
        std::int32_t rate, channels, elements;
        bool fresh;       // pushed into a recogniser that has taken nothing yet
        int minFailures;  // the allocations the call makes, at least
    };
    const Case cases[] = {
        {"append only: the pending room and the grid", 8000, 1, 100, true, 2},
        {"append and analyse: more pending room and a longer grid", 8000, 1, 4000, false, 2},
        {"stereo: the pending room and the grid", 44100, 2, 8820, false, 2},
        {"the first windows: room, grid and scratch", 8000, 1, 800, true, 3},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        const std::vector<std::int16_t> block(static_cast<std::size_t>(c.elements), 3);
        int failures = 0;
        for (std::size_t skip = 0;; ++skip) {
            CAPTURE(skip);
            RecognizerCore core;
            test::Recorder rec;
            if (c.fresh) {
                rec.Attach(core);
                core.StartRecognize();
            } else {
                Prepare(core, rec);
            }
            core.SetFormatArray(c.rate, c.channels);
            const Snapshot before = Take(core);
            test::FailAllocationAfter(skip);
            const PushResult result = core.PushBlock(block.data(), c.elements);
            test::DisarmAllocationFailure();
            if (!test::AllocationFailed()) {
                CHECK(result == PushResult::Accepted);
                break;
            }
            ++failures;
            REQUIRE(result == PushResult::OutOfMemory);
            CHECK(Take(core) == before);
            CHECK(rec.seen.empty());
            // The same block afterwards is taken as if nothing had happened.
            CHECK(core.PushBlock(block.data(), c.elements) == PushResult::Accepted);
            CHECK(core.StreamLength() == before.stream + ConvertedLength(c.elements, c.rate) / c.channels);
        }
        CHECK(failures >= c.minFailures);
    }
}

TEST_CASE("a block too large for the memory left is refused before any of it is converted") {
    // At 3 Hz, 17000 elements convert to half a billion samples: 2 GB of pending room
    // (a size that 32-bit builds can still ask for). With large allocations refused,
    // the room must be the first thing asked for, so that the refusal comes at once
    // rather than after the conversion.
    constexpr std::int32_t kElements = 17000;
    constexpr std::size_t kLimit = std::size_t{64} << 20;
    const std::int64_t converted = ConvertedLength(kElements, 3);
    REQUIRE(converted < INT32_MAX);
    REQUIRE(static_cast<double>(converted) * sizeof(float) > kLimit);
    const std::vector<std::int16_t> block(kElements, 7);
    for (const AnalysisMode mode : {AnalysisMode::Fast, AnalysisMode::StepByStep}) {
        CAPTURE(static_cast<int>(mode));
        RecognizerCore core(mode);
        test::Recorder rec;
        Prepare(core, rec);
        const Snapshot before = Take(core);
        core.SetFormatArray(3, 1);
        test::RefuseAllocationsAbove(kLimit);
        const PushResult result = core.PushBlock(block.data(), kElements);
        const std::size_t refused = test::RefusedCount();
        const std::size_t firstRefused = test::FirstRefusedSize();
        test::RefuseAllocationsAbove(0);
        CHECK(result == PushResult::OutOfMemory);
        CHECK(refused == 1);
        CHECK(firstRefused >= static_cast<std::size_t>(before.pending + converted) * sizeof(float));
        CHECK(Take(core) == before);
        CHECK(rec.seen.empty());
    }
}

}  // namespace dtmf

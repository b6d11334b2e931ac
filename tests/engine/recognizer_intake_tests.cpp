// Sample intake: folding, window stepping and the state machine.
#include <doctest.h>

#include <vector>

#include "engine_test_support.h"

namespace dtmf {
namespace {

// A recogniser whose windows are counted instead of analysed.
struct SteppedCore {
    test::ScriptedCore core;
    std::vector<std::int64_t> windows;  // stream positions, in analysis order
    explicit SteppedCore(std::int32_t rate, std::int32_t channels, std::int32_t quality = 1) {
        core.SetFormatArray(rate, channels);
        core.SetQuality(quality);
        // The callback gets each window's stream position and answers kNoSymbol, so no run starts
        // and no notification can disturb the count. It captures this, so a SteppedCore must stay
        // at the address where it was built.
        core.SetDecision([this](std::int64_t pos) {
            windows.push_back(pos);
            return kNoSymbol;
        });
        core.StartRecognize();
    }
    // Pushes one block and returns the positions of the windows it analysed.
    std::vector<std::int64_t> Push(const std::vector<std::int16_t>& block) {
        // Cleared first, so that the result holds this call's windows alone. The helper also
        // insists on Accepted, so tests that expect Ignored call core.PushBlock directly.
        windows.clear();
        CHECK(core.PushBlock(block.data(), static_cast<std::int32_t>(block.size())) == PushResult::Accepted);
        return windows;
    }
};

}  // namespace

// Pairs are formed after conversion, not before it. At 44100 Hz the three values become the six of
// the mono test below, and the means of 100 and 149, 216 and 283, 349 and 500 are 124.5, 249.5 and
// 424.5. At 88200 Hz the mean of the raw 100 and 300 would be 200, so the expected 150 shows that
// the conversion reshapes values even at that rate.
TEST_CASE("stereo blocks are converted as one sequence and folded in pairs") {
    struct Case {
        const char* what;
        std::int32_t rate;
        std::vector<std::int16_t> block;
        std::vector<float> appended;
    };
    const Case cases[] = {
        {"88200 Hz: the odd third value is dropped", 88200, {100, 300, 500}, {150.0f}},
        {"44100 Hz: halves are kept", 44100, {100, 300, 500}, {124.5f, 249.5f, 424.5f}},
        {"a single value appends nothing", 88200, {100}, {}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        RecognizerCore core;
        core.SetFormatArray(c.rate, 2);
        core.StartRecognize();
        // The single value is Accepted too: it converts to one sample, and only the fold finds no
        // partner for it. A block that converts to no sample at all is Ignored instead, as the
        // state tests below check.
        CHECK(core.PushBlock(c.block.data(), static_cast<std::int32_t>(c.block.size())) ==
              PushResult::Accepted);
        CHECK(test::PendingSamples(core) == c.appended);
        CHECK(core.PendingCount() == static_cast<std::int32_t>(c.appended.size()));
        CHECK(core.StreamLength() == static_cast<std::int64_t>(c.appended.size()));
    }
}

TEST_CASE("mono samples are appended as converted") {
    RecognizerCore core;
    core.SetFormatArray(44100, 1);
    core.StartRecognize();
    const std::vector<std::int16_t> block = {100, 300, 500};
    CHECK(core.PushBlock(block.data(), 3) == PushResult::Accepted);
    CHECK(test::PendingSamples(core) == std::vector<float>{100, 149, 216, 283, 349, 500});
}

TEST_CASE("windows per call at 88200 and 44100 Hz for every Quality") {
    struct Case {
        std::int32_t rate;
        std::int32_t elements;
        std::int32_t quality;
        std::vector<std::size_t> windowsPerCall;
        // The last window analysed stays pending for the next call. Block lengths here are
        // multiples of every step, so exactly 4096 samples remain whatever the Quality.
        std::int32_t steadyPending;
    };
    // Once the stream is running, a call analyses the retained window again plus one window per
    // step of new samples. At 88200 Hz and Quality 4 the step is 4096 >> 4 = 256, which gives 4096
    // / 256 + 1 = 17. At 44100 Hz a block adds only 2048 samples, so the first call cannot fill a
    // window, the second completes the one at 0, and Quality 1 then settles at 2048 / 2048 + 1 =
    // 2.
    const Case cases[] = {
        {88200, 4096, 1, {1, 3, 3, 3}, 4096},    {88200, 4096, 2, {1, 5, 5, 5}, 4096},
        {88200, 4096, 3, {1, 9, 9, 9}, 4096},    {88200, 4096, 4, {1, 17, 17, 17}, 4096},
        {44100, 1024, 1, {0, 1, 2, 2, 2}, 4096}, {44100, 1024, 2, {0, 1, 3, 3, 3}, 4096},
        {44100, 1024, 3, {0, 1, 5, 5, 5}, 4096}, {44100, 1024, 4, {0, 1, 9, 9, 9}, 4096},
    };
    for (const Case& c : cases) {
        CAPTURE(c.rate);
        CAPTURE(c.quality);
        SteppedCore s(c.rate, 1, c.quality);
        const std::int32_t step = kWindowLength >> c.quality;
        std::int64_t nextNew = 0;  // stream position of the first window not analysed yet
        for (std::size_t call = 0; call < c.windowsPerCall.size(); ++call) {
            CAPTURE(call);
            const std::vector<std::int64_t> windows =
                s.Push(std::vector<std::int16_t>(static_cast<std::size_t>(c.elements), 1));
            REQUIRE(windows.size() == c.windowsPerCall[call]);
            if (windows.empty()) continue;
            // Windows lie on the step grid; all but the re-analysed first one are new.
            for (std::size_t w = 0; w < windows.size(); ++w) CHECK(windows[w] % step == 0);
            // The re-analysed window is subtracted as well once a window has been seen. At 88200
            // Hz and Quality 1 the first call ends at 0 and sets nextNew to 2048; the second has
            // three windows and must end at 2048 + (3 - 2) * 2048 = 4096.
            CHECK(windows.back() ==
                  nextNew + static_cast<std::int64_t>(windows.size() - (nextNew > 0 ? 2 : 1)) * step);
            nextNew = windows.back() + step;
        }
        CHECK(s.core.PendingCount() == c.steadyPending);
    }
}

TEST_CASE("windows per call at 8000 Hz in blocks of 160 elements") {
    struct Call {
        std::vector<std::int64_t> windows;
        std::int32_t pending;
    };
    // Each block adds 160 * 88200 / 8000 = 1764 samples, which is no multiple of the step, so the
    // remainder varies. In the fourth call 5292 + 1764 = 7056 samples hold the windows at 0 and
    // 2048; the 2048 samples before the later one are dropped, leaving 5008.
    const Call calls[] = {
        {{}, 1764}, {{}, 3528}, {{0}, 5292}, {{0, 2048}, 5008}, {{2048, 4096}, 4724}, {{4096, 6144}, 4440},
    };
    SteppedCore s(8000, 1);
    const std::vector<std::int16_t> block(160, 42);
    for (std::size_t n = 0; n < std::size(calls); ++n) {
        CAPTURE(n + 1);
        CHECK(s.Push(block) == calls[n].windows);
        CHECK(s.core.PendingCount() == calls[n].pending);
        CHECK(s.core.StreamLength() == static_cast<std::int64_t>(1764 * (n + 1)));
    }
}

TEST_CASE("a new Quality continues the grid from the retained window") {
    SteppedCore s(88200, 1, 1);
    const std::vector<std::int16_t> block(4096, 1);
    s.Push(block);
    CHECK(s.Push(block) == std::vector<std::int64_t>{0, 2048, 4096});
    // The window at 4096 is still pending, so the finer step of 1024 counts on from there. The
    // grid is not laid out again from 0, and no position is skipped.
    s.core.SetQuality(2);
    CHECK(s.Push(block) == std::vector<std::int64_t>{4096, 5120, 6144, 7168, 8192});
}

TEST_CASE("property writes are clamped") {
    struct ThresholdCase {
        std::int32_t written, read;
    };
    // Values are brought into the range 1 to 90; both limits and a value between them pass
    // unchanged.
    for (const ThresholdCase c : {ThresholdCase{0, 1}, ThresholdCase{-5, 1}, ThresholdCase{91, 90},
                                  ThresholdCase{1, 1}, ThresholdCase{90, 90}, ThresholdCase{37, 37},
                                  ThresholdCase{INT32_MIN, 1}, ThresholdCase{INT32_MAX, 90}}) {
        CAPTURE(c.written);
        RecognizerCore core;
        core.SetRecognitionThreshold(c.written);
        CHECK(core.RecognitionThreshold() == c.read);
    }
    struct QualityCase {
        std::int32_t written, read, step;
    };
    // Quality is held to 1 to 4 and the step is 4096 >> Quality, so a written 7 is read back as 4
    // and gives a step of 256.
    for (const QualityCase c : {QualityCase{0, 1, 2048}, QualityCase{3, 3, 512}, QualityCase{7, 4, 256},
                                QualityCase{-1, 1, 2048}, QualityCase{2, 2, 1024}}) {
        CAPTURE(c.written);
        SteppedCore s(88200, 1);
        s.core.SetQuality(c.written);
        CHECK(s.core.Quality() == c.read);
        // The first block fills only the window at 0. The second is needed to get two windows,
        // whose distance shows the step really in use.
        s.Push(std::vector<std::int16_t>(4096, 1));
        const std::vector<std::int64_t> windows = s.Push(std::vector<std::int16_t>(4096, 1));
        REQUIRE(windows.size() >= 2);
        CHECK(windows[1] - windows[0] == c.step);
    }
}

TEST_CASE("a new recogniser") {
    RecognizerCore core;
    CHECK_FALSE(core.IsRecognizing());
    CHECK(core.LastSymbol() == kNoSymbol);
    CHECK(core.ArrayFrequency() == 44100);
    CHECK(core.ArrayChannels() == 2);
    CHECK(core.Quality() == 1);
    // Tests that never set a threshold depend on this default, such as the re-entrancy test that
    // expects windows decided with 24.
    CHECK(core.RecognitionThreshold() == 24);
    CHECK(core.PendingCount() == 0);
    CHECK(core.StreamLength() == 0);
}

TEST_CASE("state changes") {
    const std::vector<std::int16_t> block(4096, 1);
    SUBCASE("blocks are ignored while stopped") {
        RecognizerCore core;
        CHECK(core.PushBlock(block.data(), 4096) == PushResult::Ignored);
        CHECK(core.PendingCount() == 0);
    }
    SUBCASE("empty blocks and blocks that convert to nothing are ignored") {
        RecognizerCore core;
        // One element at 96000 Hz is 88200 / 96000, about 0.92 of a sample, and so converts to
        // none.
        core.SetFormatArray(96000, 1);
        core.StartRecognize();
        CHECK(core.PushBlock(block.data(), 0) == PushResult::Ignored);
        CHECK(core.PushBlock(nullptr, 10) == PushResult::Ignored);
        CHECK(core.PushBlock(block.data(), 1) == PushResult::Ignored);
        CHECK(core.PendingCount() == 0);
    }
    SUBCASE("a second start keeps the pending samples and the held code") {
        SteppedCore s(88200, 1);
        // This replaces the callback that records positions, so s.windows stays empty here; the
        // first block starts a run of 7.
        s.core.SetDecision([](std::int64_t) { return SymbolCode{7}; });
        test::Recorder rec;
        rec.Attach(s.core);
        s.core.PushBlock(block.data(), 4096);
        // The window at 2048 needs 6144 samples, and 5096 are pending, so nothing is dropped.
        s.core.PushBlock(block.data(), 1000);
        s.core.StartRecognize();
        CHECK(s.core.PendingCount() == 5096);
        CHECK(s.core.LastSymbol() == 7);
        CHECK(rec.seen.empty());
        // The run survived the second start, so this stop delivers it, and only once.
        s.core.StopRecognize();
        CHECK(rec.Codes() == std::vector<SymbolCode>{7});
    }
    SUBCASE("stop empties and a new start begins a fresh stream") {
        SteppedCore s(88200, 1);
        s.core.PushBlock(block.data(), 4096);
        s.core.PushBlock(block.data(), 100);
        s.core.StopRecognize();
        CHECK_FALSE(s.core.IsRecognizing());
        CHECK(s.core.PendingCount() == 0);
        CHECK(s.core.StreamLength() == 0);
        CHECK(s.core.LastSymbol() == kNoSymbol);
        s.core.StartRecognize();
        // Position 0 shows that neither the old grid nor the 100 leftover samples carried over.
        CHECK(s.Push(block) == std::vector<std::int64_t>{0});
    }
    SUBCASE("SetFormatArray during a run keeps the pending samples") {
        SteppedCore s(44100, 2);
        // At 44100 Hz the 1000 elements become 2000 values, which fold into 1000 samples.
        s.core.PushBlock(block.data(), 1000);
        CHECK(s.core.PendingCount() == 1000);
        s.core.SetFormatArray(8000, 1);
        CHECK(s.core.ArrayFrequency() == 8000);
        CHECK(s.core.ArrayChannels() == 1);
        // Only the new block is read as 8000 Hz mono, giving 1764 samples; those already pending
        // are not converted again. The total of 2764 is short of a window, so none is discarded.
        s.core.PushBlock(block.data(), 160);
        CHECK(s.core.PendingCount() == 1000 + 1764);
    }
}

}  // namespace dtmf

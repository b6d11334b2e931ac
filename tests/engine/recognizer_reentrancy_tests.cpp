// Calls into the recogniser from inside its own notification hook.
#include <doctest.h>

#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "engine_test_support.h"

namespace dtmf {
namespace {

// 88200 Hz mono, Quality 1, blocks of 4096 elements; windows decide the script's codes
// and are logged; the hook runs `onNotify`.
struct ReentrantStream {
    test::ScriptedCore core;
    std::map<std::int64_t, SymbolCode> script;
    std::vector<std::int64_t> windows;
    std::vector<SymbolCode> notified;
    std::vector<std::int32_t> thresholds;  // the threshold each window was decided with
    std::function<void(SymbolCode)> onNotify;
    // Silence is enough here, because the scripted decision looks only at a window's position and
    // not at its samples.
    const std::vector<std::int16_t> block = std::vector<std::int16_t>(4096, 0);

    explicit ReentrantStream(const std::map<std::int64_t, SymbolCode>& s) : script(s) {
        core.SetFormatArray(88200, 1);
        core.SetDecision([this](std::int64_t pos) {
            windows.push_back(pos);
            thresholds.push_back(core.RecognitionThreshold());
            const auto it = script.find(pos);
            return it == script.end() ? kNoSymbol : it->second;
        });
        core.OnRecognize = [this](SymbolCode code) {
            notified.push_back(code);
            if (onNotify) onNotify(code);
        };
        core.StartRecognize();
    }
    PushResult Push() { return core.PushBlock(block.data(), 4096); }
};

// Key 5 is seen at 2048 and 4096 and is gone at 6144. Block one completes window 0 and block two
// windows 2048 and 4096, so the key is delivered in the third push, when window 6144 decides no
// symbol.
const std::map<std::int64_t, SymbolCode> kKeyFrom2048To4096 = {{2048, 5}, {4096, 5}};

// Keys of 100 to 190 ms with pauses of 60 to 150 ms at 8000 Hz, cut into blocks of 800 and
// 1200 elements.
std::deque<std::vector<std::int16_t>> KeyBlocks() {
    std::vector<std::int16_t> stream;
    for (SymbolCode key = 0; key < 16; ++key) {
        // Lengths differ from key to key, so key edges fall at varying places in the blocks. Key 0
        // lasts 800 samples (100 ms) with a pause of 480, key 15 lasts 1895 (about 237 ms) with a
        // pause of 1395.
        const std::int32_t press = 800 + 73 * key;
        const std::vector<std::int16_t> tones = test::KeySamples(key, 6000.0, press, 8000.0);
        stream.insert(stream.end(), tones.begin(), tones.end());
        stream.insert(stream.end(), static_cast<std::size_t>(480 + 61 * key), std::int16_t{0});
    }
    std::deque<std::vector<std::int16_t>> blocks;
    for (std::size_t at = 0; at < stream.size();) {
        // The count of blocks cut so far picks the size, and the last block takes what is left:
        // 36560 samples give 18 pairs of 800 and 1200 and a final block of 560.
        const std::size_t size =
            std::min<std::size_t>(blocks.size() % 2 == 0 ? 800 : 1200, stream.size() - at);
        blocks.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                            stream.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return blocks;
}

// Equality covers the window positions as well as the code, so a key reported with the right code
// but from shifted windows still fails the comparison.
struct ReportedKey {
    SymbolCode code;
    std::int64_t first, last, ending;
    bool operator==(const ReportedKey& o) const {
        return code == o.code && first == o.first && last == o.last && ending == o.ending;
    }
};

// Pushes the blocks in order, `fromHook` of them from inside each delivery and the rest
// from outside, and returns what was reported.
std::vector<ReportedKey> PushKeyBlocks(AnalysisMode mode, std::int32_t quality, int fromHook) {
    RecognizerCore core(mode);
    std::deque<std::vector<std::int16_t>> blocks = KeyBlocks();
    std::vector<ReportedKey> reported;
    // The block leaves the queue before it is pushed, because PushBlock may run the hook, which
    // calls pushNext again and must find the following block in front. The local vector keeps the
    // samples alive until its own PushBlock returns.
    const auto pushNext = [&] {
        if (blocks.empty()) return;
        const std::vector<std::int16_t> block = std::move(blocks.front());
        blocks.pop_front();
        CHECK(core.PushBlock(block.data(), static_cast<std::int32_t>(block.size())) == PushResult::Accepted);
    };
    core.OnRecognize = [&](SymbolCode code) {
        const RunSpan& run = core.ReportedRun();
        // The run is copied out before the hook pushes anything, so the record describes this
        // delivery whatever the nested calls do.
        reported.push_back(ReportedKey{code, run.firstWindow, run.lastWindow, run.endingWindow});
        // Outside a run a push returns Ignored, as the StopRecognize cases below show, while
        // pushNext expects Accepted.
        for (int n = 0; n < fromHook && core.IsRecognizing(); ++n) pushNext();
    };
    core.SetFormatArray(8000, 1);
    core.SetQuality(quality);
    core.StartRecognize();
    while (!blocks.empty()) pushNext();
    // Stopping can itself deliver a key that is still held, so it has to come before the result is
    // returned.
    core.StopRecognize();
    return reported;
}

}  // namespace

// The blocks a hook pushes land in the pending samples while the outer call's window loop is
// analysing them, and may make them move to more room or back to the start of theirs.
TEST_CASE("blocks pushed from inside deliveries give the keys of the same blocks pushed in turn") {
    struct Case {
        AnalysisMode mode;
        std::int32_t quality;
    };
    for (const Case c :
         {Case{AnalysisMode::Fast, 1}, Case{AnalysisMode::Fast, 4}, Case{AnalysisMode::StepByStep, 1}}) {
        CAPTURE(static_cast<int>(c.mode));
        CAPTURE(c.quality);
        // With fromHook 0 the hook only records, which makes this the reference for the nested
        // runs.
        const std::vector<ReportedKey> inTurn = PushKeyBlocks(c.mode, c.quality, 0);
        CHECK(inTurn.size() >= 16u);  // every key, some of them broken up by block edges
        for (const int fromHook : {1, 2, 5}) {
            CAPTURE(fromHook);
            CHECK(PushKeyBlocks(c.mode, c.quality, fromHook) == inTurn);
        }
    }
}

// The third block also completes window 8192. Its absence from the log shows that the window loop
// ends once the hook has stopped the run, while the push still counts as Accepted.
TEST_CASE("a hook that stops the recogniser ends the PushBlock at once") {
    ReentrantStream s(kKeyFrom2048To4096);
    s.onNotify = [&](SymbolCode) { s.core.StopRecognize(); };
    s.Push();
    s.Push();  // windows 0, 2048, 4096: key 5 held
    s.windows.clear();
    CHECK(s.Push() == PushResult::Accepted);  // window 4096 again, 6144 ends the key
    CHECK(s.windows == std::vector<std::int64_t>{4096, 6144});
    CHECK(s.notified == std::vector<SymbolCode>{5});  // StopRecognize did not deliver it again
    CHECK_FALSE(s.core.IsRecognizing());
    CHECK(s.core.PendingCount() == 0);
    CHECK(s.core.LastSymbol() == kNoSymbol);
}

// IsRecognizing is true again when the hook returns, so that flag alone cannot tell the outer
// PushBlock that its own run is over. If it carried on, old samples or a last symbol would leak
// into the new run.
TEST_CASE("a hook that stops and restarts leaves the new run untouched") {
    ReentrantStream s(kKeyFrom2048To4096);
    s.onNotify = [&](SymbolCode) {
        s.core.StopRecognize();
        s.core.StartRecognize();
    };
    s.Push();
    s.Push();
    s.Push();
    CHECK(s.notified == std::vector<SymbolCode>{5});
    CHECK(s.core.IsRecognizing());
    CHECK(s.core.PendingCount() == 0);
    CHECK(s.core.StreamLength() == 0);
    CHECK(s.core.LastSymbol() == kNoSymbol);
    // The new run starts its own grid at 0.
    s.windows.clear();
    s.Push();
    CHECK(s.windows == std::vector<std::int64_t>{0});
}

TEST_CASE("a hook that restarts and pushes has its block analysed in the new run") {
    ReentrantStream s(kKeyFrom2048To4096);
    s.onNotify = [&](SymbolCode) {
        s.core.StopRecognize();
        s.core.StartRecognize();
        // Cleared after the restart, so the log holds the new run's windows plus whatever the
        // outer call might wrongly add. Window 0 has no symbol in the script, so the nested push
        // does not deliver again.
        s.windows.clear();
        CHECK(s.Push() == PushResult::Accepted);
    };
    s.Push();
    s.Push();
    s.Push();
    CHECK(s.windows == std::vector<std::int64_t>{0});  // the new run's window, not the old run's rest
    // Only the block pushed by the hook counts; the outer block belonged to the run that was
    // stopped.
    CHECK(s.core.StreamLength() == 4096);
    CHECK(s.core.PendingCount() == 4096);
}

TEST_CASE("StartRecognize from inside a delivery while running has no effect") {
    ReentrantStream s(kKeyFrom2048To4096);
    s.onNotify = [&](SymbolCode) { s.core.StartRecognize(); };
    s.Push();
    s.Push();
    s.windows.clear();
    s.Push();
    // A restart would have dropped window 8192 and set the stream length back to 0.
    CHECK(s.windows == std::vector<std::int64_t>{4096, 6144, 8192});
    CHECK(s.core.PendingCount() == 4096);
    CHECK(s.core.StreamLength() == 3 * 4096);
    CHECK(s.notified == std::vector<SymbolCode>{5});
}

TEST_CASE("a block pushed from inside a delivery is appended and analysed by the outer call") {
    ReentrantStream s(kKeyFrom2048To4096);
    int inner = 0;
    s.onNotify = [&](SymbolCode) {
        ++inner;
        CHECK(s.Push() == PushResult::Accepted);
        // 4096 samples kept from the second push, 4096 of the outer block and 4096 of this one.
        // Samples already analysed by the running loop are still counted.
        CHECK(s.core.PendingCount() == 3 * 4096);  // appended at once: stream 4096 to 16383
    };
    s.Push();
    s.Push();
    s.windows.clear();
    s.Push();  // window 6144 ends the key; the inner block completes 10240 and 12288
    CHECK(inner == 1);
    CHECK(s.windows == std::vector<std::int64_t>{4096, 6144, 8192, 10240, 12288});
    CHECK(s.core.StreamLength() == 4 * 4096);
    CHECK(s.core.PendingCount() == 4096);
    // The stream continues on the same grid.
    s.windows.clear();
    s.Push();
    // Each push begins with the last window of the one before, here 12288, and 16384 is the last
    // that fits into 20480 samples.
    CHECK(s.windows == std::vector<std::int64_t>{12288, 14336, 16384});
}

TEST_CASE("calls from inside a delivery by StopRecognize") {
    // Key 9 is seen in the only window of the first block and nothing ends it, so StopRecognize is
    // what delivers it.
    std::map<std::int64_t, SymbolCode> held = {{0, 9}};
    SUBCASE("a pushed block is ignored and a second stop does nothing") {
        ReentrantStream s(held);
        // Starts as the opposite of the expected result, so the check below also proves that the
        // hook ran.
        PushResult inner = PushResult::Accepted;
        s.onNotify = [&](SymbolCode) {
            inner = s.Push();
            // The key is already being delivered, so this nested stop must not report it a second
            // time.
            s.core.StopRecognize();
        };
        s.Push();
        s.core.StopRecognize();
        CHECK(inner == PushResult::Ignored);
        CHECK(s.notified == std::vector<SymbolCode>{9});
        CHECK_FALSE(s.core.IsRecognizing());
        CHECK(s.core.PendingCount() == 0);
    }
    SUBCASE("a start leaves a fresh running recogniser that the outer stop keeps") {
        ReentrantStream s(held);
        s.onNotify = [&](SymbolCode) {
            // Unlike a start during a running PushBlock, this one takes effect, because the old
            // run has already ended when StopRecognize delivers.
            s.core.StartRecognize();
            CHECK(s.Push() == PushResult::Accepted);
        };
        s.Push();
        s.core.StopRecognize();
        CHECK(s.notified == std::vector<SymbolCode>{9});
        CHECK(s.core.IsRecognizing());
        CHECK(s.core.StreamLength() == 4096);
        CHECK(s.core.PendingCount() == 4096);
        CHECK(s.core.LastSymbol() == 9);  // the new run's window at 0 decided 9 again
        // Without this the next stop would run the hook again and start yet another run.
        s.onNotify = nullptr;
        s.core.StopRecognize();
        CHECK(s.notified == std::vector<SymbolCode>{9, 9});
    }
}

TEST_CASE("property writes from inside a delivery") {
    SUBCASE("the threshold applies from the next window") {
        ReentrantStream s(kKeyFrom2048To4096);
        s.onNotify = [&](SymbolCode) { s.core.SetRecognitionThreshold(50); };
        s.Push();
        s.Push();
        s.thresholds.clear();
        s.Push();  // 4096, 6144 (ends the key), 8192
        // The hook runs after window 6144 has been decided, so 8192 is the first window to see 50.
        CHECK(s.thresholds == std::vector<std::int32_t>{24, 24, 50});
    }
    SUBCASE("Quality applies from the next PushBlock") {
        ReentrantStream s(kKeyFrom2048To4096);
        s.onNotify = [&](SymbolCode) { s.core.SetQuality(4); };
        s.Push();
        s.Push();
        s.windows.clear();
        s.Push();
        // The loop already under way keeps its step of 2048.
        CHECK(s.windows == std::vector<std::int64_t>{4096, 6144, 8192});
        s.windows.clear();
        s.Push();
        // At a step of 256 the windows run from 8192 to 12288, which is 4096 / 256 + 1 = 17.
        CHECK(s.windows.size() == 17u);
        CHECK(s.windows[1] - s.windows[0] == 256);
    }
    SUBCASE("the format applies from the next block, including one pushed by the hook") {
        ReentrantStream s(kKeyFrom2048To4096);
        s.onNotify = [&](SymbolCode) {
            s.core.SetFormatArray(44100, 2);
            // The 4096 elements are 2048 stereo frames, and each frame yields two samples at 88200
            // Hz. The outer block was converted under the old format, so all four blocks add 4096
            // samples.
            CHECK(s.Push() == PushResult::Accepted);  // 4096 elements, 44100 Hz stereo: 4096 samples
        };
        s.Push();
        s.Push();
        s.Push();
        CHECK(s.core.StreamLength() == 4 * 4096);
        CHECK(s.core.ArrayFrequency() == 44100);
    }
}

}  // namespace dtmf

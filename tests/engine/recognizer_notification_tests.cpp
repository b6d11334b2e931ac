// When key notifications arrive, and what they report.
#include <doctest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine_test_support.h"

namespace dtmf {
namespace {

// A recogniser at 88200 Hz mono, Quality 1, fed blocks of 4096 elements, whose windows
// decide the codes of a script (every other window -1). Windows and notifications
// are logged in the order they happen.
struct ScriptedStream {
    test::ScriptedCore core;
    std::map<std::int64_t, SymbolCode> script;
    std::vector<std::string> log;
    explicit ScriptedStream(const std::map<std::int64_t, SymbolCode>& s) : script(s) {
        core.SetFormatArray(88200, 1);
        // Positions missing from the script decide kNoSymbol. The callback and the hook both
        // capture this, so the object must not be moved once built.
        core.SetDecision([this](std::int64_t pos) {
            log.push_back("w" + std::to_string(pos));
            const auto it = script.find(pos);
            return it == script.end() ? kNoSymbol : it->second;
        });
        core.OnRecognize = [this](SymbolCode code) {
            // ReportedRun is read inside the hook, while it describes the run being delivered. An
            // entry such as n5[4096,8192,10240] gives the code, then the first, last and ending
            // windows.
            const RunSpan& r = core.ReportedRun();
            log.push_back("n" + std::to_string(code) + "[" + std::to_string(r.firstWindow) + "," +
                          std::to_string(r.lastWindow) + "," + std::to_string(r.endingWindow) + "]");
        };
        core.StartRecognize();
    }
    void Calls(int count) {
        // Silence will do, because the script decides by position and not by the samples.
        const std::vector<std::int16_t> block(4096, 0);
        for (int i = 0; i < count; ++i) {
            // Numbering restarts at 1 with every use of Calls, so a test that looks for a call by
            // name should use it once.
            log.push_back("call" + std::to_string(i + 1));
            core.PushBlock(block.data(), 4096);
        }
    }
    std::vector<std::string> Notifications() const {
        std::vector<std::string> n;
        for (const std::string& s : log) {
            // Windows are logged with a leading w and calls with a c, so the first letter is
            // enough to pick out notifications.
            if (s[0] == 'n') n.push_back(s);
        }
        return n;
    }
};

}  // namespace

TEST_CASE("call m analyses the windows at 4096(m-2), 4096(m-2) + 2048 and 4096(m-1)") {
    ScriptedStream s(std::map<std::int64_t, SymbolCode>{});
    s.Calls(4);
    // The first call has only the window at 0, since the formula's other two positions would be
    // negative. From then on the last window of a call is the first of the next, so it appears
    // twice in the log.
    const std::vector<std::string> expected = {"call1", "w0",    "call2",  "w0",    "w2048",
                                               "w4096", "call3", "w4096",  "w6144", "w8192",
                                               "call4", "w8192", "w10240", "w12288"};
    CHECK(s.log == expected);
}

TEST_CASE("a run is reported once, at the first window that decides otherwise") {
    // The window at 8192 is decided in both the third and the fourth call, and the second decision
    // must neither start nor report another run.
    ScriptedStream s(std::map<std::int64_t, SymbolCode>{{4096, 5}, {6144, 5}, {8192, 5}});
    s.Calls(5);
    // After the window at 10240 is decided and before the one at 12288 is analysed.
    const std::vector<std::string> call4 = {"call4",  "w8192", "w10240", "n5[4096,8192,10240]",
                                            "w12288", "call5"};
    const auto at = std::find(s.log.begin(), s.log.end(), "call4");
    // Guards the range of six entries built next, which would otherwise run past the end of the
    // log.
    REQUIRE(s.log.end() - at >= 6);
    CHECK(std::vector<std::string>(at, at + 6) == call4);
    CHECK(s.Notifications().size() == 1);
    // The key's run has already ended, so the stop finds nothing held and adds no second report.
    s.core.StopRecognize();
    CHECK(s.Notifications().size() == 1);
}

TEST_CASE("symbol-change rule") {
    struct Case {
        const char* what;
        std::map<std::int64_t, SymbolCode> script;
        int calls;
        bool stop;
        std::vector<std::string> notifications;
    };
    // An ending window of -1 means that StopRecognize ended the run and no window did. When one
    // key follows another directly, the same window ends the first run and starts the second:
    // 10240 closes the 5 and is also the first window of the 8.
    const Case cases[] = {
        {"StopRecognize reports a run still held",
         {{4096, 5}, {6144, 5}, {8192, 5}},
         3,
         true,
         {"n5[4096,8192,-1]"}},
        {"a different key ends the run and is reported at its own end",
         {{4096, 5}, {6144, 5}, {8192, 5}, {10240, 8}},
         5,
         false,
         {"n5[4096,8192,10240]", "n8[10240,10240,12288]"}},
        {"a single differing window splits a run",
         {{4096, 5}, {6144, 5}, {8192, 5}, {12288, 5}, {14336, 5}},
         6,
         false,
         {"n5[4096,8192,10240]", "n5[12288,14336,16384]"}},
        {"a run of one window counts", {{6144, 3}}, 4, false, {"n3[6144,6144,8192]"}},
        {"the first window of a stream can start a run", {{0, 9}}, 2, false, {"n9[0,0,2048]"}},
        {"no key, no notification", {}, 6, true, {}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        ScriptedStream s(c.script);
        s.Calls(c.calls);
        if (c.stop) s.core.StopRecognize();
        CHECK(s.Notifications() == c.notifications);
    }
}

TEST_CASE("stopping or destroying without a held key notifies nothing") {
    int calls = 0;
    SUBCASE("stop while stopped, and a second stop") {
        RecognizerCore core;
        core.OnRecognize = [&](SymbolCode) { ++calls; };
        core.StopRecognize();
        core.StartRecognize();
        core.StopRecognize();
        core.StopRecognize();
    }
    SUBCASE("destroying a running recogniser that holds a key") {
        // Unlike StopRecognize, the destructor drops a held key without calling the hook. The
        // check on LastSymbol proves that there was a key to report.
        auto core = std::make_unique<ScriptedStream>(std::map<std::int64_t, SymbolCode>{{0, 4}});
        core->core.OnRecognize = [&](SymbolCode) { ++calls; };
        core->Calls(1);
        CHECK(core->core.LastSymbol() == 4);
        core.reset();
    }
    CHECK(calls == 0);
}

TEST_CASE("the hook may be empty or throw") {
    // The 7 at 4096 ends the 6 during the second call, and the empty window at 6144 ends the 7
    // during the third. That makes two deliveries in two separate calls.
    ScriptedStream s(std::map<std::int64_t, SymbolCode>{{2048, 6}, {4096, 7}});
    SUBCASE("empty") {
        s.core.OnRecognize = nullptr;
        s.Calls(3);
        // The run is closed even when there is no hook to tell.
        CHECK(s.core.LastSymbol() == kNoSymbol);
    }
    SUBCASE("throwing") {
        int calls = 0;
        s.core.OnRecognize = [&](SymbolCode) {
            ++calls;
            throw std::runtime_error("sink failed");
        };
        // Nothing is caught here, so an exception that left PushBlock would fail the test.
        s.Calls(3);
        CHECK(calls == 2);  // the 6 and the 7: the stream went on after the first throw
        CHECK(s.core.IsRecognizing());
    }
}

TEST_CASE("stream positions: StreamLength counts the samples appended since the start") {
    ScriptedStream s(std::map<std::int64_t, SymbolCode>{{4096, 2}});
    std::int64_t lengthAtNotification = -1;
    s.core.OnRecognize = [&](SymbolCode) { lengthAtNotification = s.core.StreamLength(); };
    s.Calls(3);
    // The ending window at 6144 needs only samples up to 10240, yet the hook already sees 12288,
    // because a block is appended whole before its windows are analysed.
    CHECK(lengthAtNotification == 3 * 4096);
    CHECK(s.core.StreamLength() == 3 * 4096);
}

TEST_CASE("raising the threshold between calls ends a held key at the re-analysed window") {
    for (const AnalysisMode mode : {AnalysisMode::Fast, AnalysisMode::StepByStep}) {
        CAPTURE(static_cast<int>(mode));
        RecognizerCore core(mode);
        test::Recorder rec;
        rec.Attach(core);
        core.SetFormatArray(88200, 1);
        core.StartRecognize();
        // Key 5 throughout: its spread lies about 41 dB down.
        const std::vector<std::int16_t> key = test::KeySamples(5, 8000, 8192, 88200);
        // The 8192 samples hold the windows at 0, 2048 and 4096, and the last of them stays
        // pending.
        core.PushBlock(key.data(), 8192);
        CHECK(core.LastSymbol() == 5);
        CHECK(rec.seen.empty());
        // With the spread about 41 dB down, the key passes the default of 24 but not 50.
        core.SetRecognitionThreshold(50);
        const std::vector<std::int16_t> more = test::KeySamples(5, 8000, 2048, 88200, 8192);
        // These samples complete the window at 6144, but the retained one at 4096 is decided first
        // under the new threshold and already ends the run. The window at 6144 then finds no key
        // held, hence a single report.
        core.PushBlock(more.data(), 2048);
        REQUIRE(rec.seen.size() == 1);
        CHECK(rec.seen[0].code == 5);
        // The ending window is the retained one, which was also the run's last.
        CHECK(rec.seen[0].run.firstWindow == 0);
        CHECK(rec.seen[0].run.lastWindow == 4096);
        CHECK(rec.seen[0].run.endingWindow == 4096);
        CHECK(core.LastSymbol() == kNoSymbol);
    }
}

}  // namespace dtmf

// A run started inside a stream (StartRecognizeAt), as the detector's split decoding starts one,
// keeping the stream from its start or only from a position inside its first blocks: once its
// state equals the uninterrupted run's, the notifications are the same.
#include <doctest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dtmf/recognizer_core.h"
#include "engine_test_support.h"

namespace {

struct Notification {
    dtmf::SymbolCode code;
    dtmf::RunSpan run;
    std::size_t block;  // the block whose push gave it; blocks.size() for the stop
};

bool operator==(const Notification& a, const Notification& b) {
    return a.code == b.code && a.run.firstWindow == b.run.firstWindow &&
           a.run.lastWindow == b.run.lastWindow && a.run.endingWindow == b.run.endingWindow &&
           a.block == b.block;
}

}  // namespace

TEST_CASE(
    "a run started inside a stream gives the uninterrupted run's notifications once their states agree") {
    // Converted blocks are not whole window steps. A run that keeps from inside its first block
    // converts only that block's tail; one that keeps from two blocks on converts nothing of the
    // first ones. Stereo channels differ, so that the fold counts.
    struct Case {
        std::int32_t quality;
        std::int32_t channels;
        dtmf::AnalysisMode mode;
        std::size_t startBlock;  // where its pushes begin
        std::int64_t keptFrom;   // analysis samples into that block from which it keeps; -1: all
    };
    const auto fast = dtmf::AnalysisMode::Fast;
    const auto stepByStep = dtmf::AnalysisMode::StepByStep;
    const Case cases[] = {
        {1, 1, fast, 3, -1},        {1, 1, fast, 17, -1},
        {4, 1, fast, 3, -1},        {4, 1, fast, 17, -1},
        {1, 1, fast, 3, 1},         {4, 1, fast, 17, 4001},
        {1, 1, fast, 17, 7716},     {4, 1, fast, 3, 2 * 7717 + 3},
        {1, 1, stepByStep, 3, 999}, {4, 1, fast, 17, 5},
        {1, 2, fast, 3, 1},         {4, 2, fast, 17, 3001},
        {4, 2, stepByStep, 3, 77},  {1, 2, fast, 17, 3858},
    };
    const std::int32_t rate = 8000;
    for (const Case& c : cases) {
        CAPTURE(c.quality);
        CAPTURE(c.channels);
        CAPTURE(c.mode == fast);
        CAPTURE(c.startBlock);
        CAPTURE(c.keptFrom);
        const std::int32_t blockElements = 700 * c.channels;
        std::vector<std::int16_t> input;
        for (int key = 0; key < 24; ++key) {
            const auto tone =
                dtmf::test::KeySamples(static_cast<dtmf::SymbolCode>(key % 16), 8000.0, 900, rate);
            for (std::size_t i = 0; i < tone.size() + 1100; ++i) {
                const std::int16_t v = i < tone.size() ? tone[i] : 0;
                input.push_back(v);
                if (c.channels == 2)
                    input.push_back(static_cast<std::int16_t>(v / 2 + static_cast<int>(i % 7)));
            }
        }
        const std::size_t blocks = input.size() / static_cast<std::size_t>(blockElements);
        dtmf::RecognizerCore whole(c.mode);
        dtmf::RecognizerCore resumed(c.mode);
        std::vector<Notification> wholeHeard;
        std::vector<Notification> resumedHeard;
        std::size_t block = 0;
        whole.OnRecognize = [&](dtmf::SymbolCode code) {
            wholeHeard.push_back(Notification{code, whole.ReportedRun(), block});
        };
        resumed.OnRecognize = [&](dtmf::SymbolCode code) {
            resumedHeard.push_back(Notification{code, resumed.ReportedRun(), block});
        };
        for (dtmf::RecognizerCore* core : {&whole, &resumed}) {
            core->SetFormatArray(rate, c.channels);
            core->SetQuality(c.quality);
        }
        whole.StartRecognize();
        std::int64_t streamAtStart = 0;
        std::size_t agreeFrom = 0;
        std::size_t wholeHeardAtAgreement = 0;
        dtmf::RecognizerCore::RunState wholeState;
        dtmf::RecognizerCore::RunState resumedState;
        for (block = 0; block < blocks; ++block) {
            const std::int16_t* samples = input.data() + block * static_cast<std::size_t>(blockElements);
            if (block == c.startBlock) {
                streamAtStart = whole.StreamLength();
                if (c.keptFrom < 0) {
                    resumed.StartRecognizeAt(streamAtStart);
                } else {
                    resumed.StartRecognizeAt(streamAtStart, streamAtStart + c.keptFrom);
                }
                CHECK(resumed.StreamLength() == streamAtStart);
            }
            whole.PushBlock(samples, blockElements);
            if (block < c.startBlock) continue;
            CHECK(resumed.PushBlock(samples, blockElements) == dtmf::PushResult::Accepted);
            CHECK(resumed.StreamLength() == whole.StreamLength());
            // Nothing before the kept position is held.
            if (c.keptFrom >= 0)
                CHECK(resumed.PendingCount() <=
                      std::max<std::int64_t>(0, resumed.StreamLength() - streamAtStart - c.keptFrom));
            whole.CaptureRunState(wholeState);
            resumed.CaptureRunState(resumedState);
            if (agreeFrom == 0 && wholeState == resumedState) {
                agreeFrom = block + 1;
                wholeHeardAtAgreement = wholeHeard.size();
                resumedHeard.clear();
            }
        }
        whole.StopRecognize();
        if (agreeFrom != 0) resumed.StopRecognize();
        // They agree at the first pause after the start, and from there on hear the same.
        REQUIRE(agreeFrom != 0);
        CHECK(agreeFrom < c.startBlock + 6);
        const std::vector<Notification> after(
            wholeHeard.begin() + static_cast<std::ptrdiff_t>(wholeHeardAtAgreement), wholeHeard.end());
        CHECK(after.size() > 10);
        CHECK(after == resumedHeard);
    }
}

// A run started inside a stream (StartRecognizeAt), as the detector's split decoding starts
// one: once its state equals the uninterrupted run's, the notifications are the same.
#include <doctest.h>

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
    const std::int32_t rate = 8000;
    const std::int32_t blockElements = 700;  // converted blocks are not whole window steps
    std::vector<std::int16_t> input;
    for (int key = 0; key < 24; ++key) {
        const auto tone = dtmf::test::KeySamples(static_cast<dtmf::SymbolCode>(key % 16), 8000.0, 900, rate);
        input.insert(input.end(), tone.begin(), tone.end());
        input.resize(input.size() + 1100, 0);
    }
    const std::size_t blocks = input.size() / blockElements;
    for (const std::int32_t quality : {1, 4}) {
        for (const std::size_t startBlock : {std::size_t{3}, std::size_t{17}}) {
            CAPTURE(quality);
            CAPTURE(startBlock);
            dtmf::RecognizerCore whole;
            dtmf::RecognizerCore resumed;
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
                core->SetFormatArray(rate, 1);
                core->SetQuality(quality);
            }
            whole.StartRecognize();
            std::int64_t streamAtStart = 0;
            std::size_t agreeFrom = 0;
            std::size_t wholeHeardAtAgreement = 0;
            dtmf::RecognizerCore::RunState wholeState;
            dtmf::RecognizerCore::RunState resumedState;
            for (block = 0; block < blocks; ++block) {
                const std::int16_t* samples = input.data() + block * blockElements;
                if (block == startBlock) {
                    streamAtStart = whole.StreamLength();
                    resumed.StartRecognizeAt(streamAtStart);
                    CHECK(resumed.StreamLength() == streamAtStart);
                }
                whole.PushBlock(samples, blockElements);
                if (block < startBlock) continue;
                resumed.PushBlock(samples, blockElements);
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
            CHECK(agreeFrom < startBlock + 6);
            const std::vector<Notification> after(
                wholeHeard.begin() + static_cast<std::ptrdiff_t>(wholeHeardAtAgreement), wholeHeard.end());
            CHECK(after.size() > 10);
            CHECK(after == resumedHeard);
        }
    }
}

// The embedders' recogniser: the same keys and runs as the core it wraps, and a handler
// that may replace itself, throw, or be cleared.
#include <doctest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "dtmf/recognizer.h"
#include "engine_test_support.h"

namespace dtmf {
namespace {

// At this rate 800 samples last 100 ms and convert to 8820, so each pause holds at least one whole
// 4096-sample window on the 2048 grid, and that window ends the key before it.
constexpr std::int32_t kRate = 8000;

// Keys of 100 ms with 100 ms pauses at 8000 Hz, the last one still sounding at the end.
std::vector<std::int16_t> KeyStream(const char* keys) {
    std::vector<std::int16_t> samples(800, 0);
    for (const char* key = keys; *key != '\0'; ++key) {
        const std::vector<std::int16_t> tone = test::KeySamples(CharToSymbol(*key), 8000, 800, kRate);
        REQUIRE(tone.size() == 800);
        samples.insert(samples.end(), tone.begin(), tone.end());
        // The last key gets no pause after it, so its run is still open when the stream ends and
        // only StopRecognize can report it.
        if (key[1] != '\0') samples.insert(samples.end(), 800, 0);
    }
    return samples;
}

bool SameRun(const RunSpan& a, const RunSpan& b) {
    return a.firstWindow == b.firstWindow && a.lastWindow == b.lastWindow && a.endingWindow == b.endingWindow;
}

}  // namespace

// Quality and threshold are clamped on writing (9 becomes 4, 0 becomes 1), but the format is
// stored as given: -5 Hz with 3 channels reads back unchanged and is refused only when a block
// arrives.
TEST_CASE("the public recogniser starts as the component does and forwards every setting") {
    Recognizer recognizer;
    CHECK_FALSE(recognizer.IsRecognizing());
    CHECK(recognizer.ArrayFrequency() == 44100);
    CHECK(recognizer.ArrayChannels() == 2);
    CHECK(recognizer.Quality() == 1);
    CHECK(recognizer.RecognitionThreshold() == 24);
    recognizer.SetQuality(9);
    recognizer.SetRecognitionThreshold(0);
    recognizer.SetFormatArray(-5, 3);
    CHECK(recognizer.Quality() == 4);
    CHECK(recognizer.RecognitionThreshold() == 1);
    CHECK(recognizer.ArrayFrequency() == -5);
    CHECK(recognizer.ArrayChannels() == 3);
    CHECK(recognizer.PushBlock(nullptr, 0) == PushResult::Ignored);  // stopped
    recognizer.StartRecognize();
    // One real sample leaves the format as the only reason to refuse the block; a null or empty
    // block is Ignored under a good format too.
    const std::int16_t sample = 0;
    CHECK(recognizer.PushBlock(&sample, 1) == PushResult::InvalidFormat);
}

TEST_CASE("the handler receives each key with the run the core reports for it") {
    const std::vector<std::int16_t> stream = KeyStream("1590#D");
    for (std::int32_t quality = 1; quality <= 4; ++quality) {
        // The stream is 9600 samples long: blocks of 1000 give nine full ones and one of 600,
        // while the last size pushes it whole, so that five keys are reported from a single call.
        for (const std::int32_t block : {1000, 4000, static_cast<std::int32_t>(stream.size())}) {
            CAPTURE(quality);
            CAPTURE(block);
            RecognizerCore core;
            test::Recorder expected;
            expected.Attach(core);
            Recognizer recognizer;
            std::vector<test::Notification> seen;
            // The length is read inside the handler, so the test also compares how much of the
            // stream had been appended when each key was reported.
            recognizer.SetKeyHandler([&](SymbolCode code, const RunSpan& run) {
                seen.push_back(test::Notification{code, run, recognizer.StreamLength()});
            });
            core.SetFormatArray(kRate, 1);
            recognizer.SetFormatArray(kRate, 1);
            core.SetQuality(quality);
            recognizer.SetQuality(quality);
            core.StartRecognize();
            recognizer.StartRecognize();
            for (std::size_t at = 0; at < stream.size(); at += static_cast<std::size_t>(block)) {
                const auto count =
                    static_cast<std::int32_t>(std::min<std::size_t>(block, stream.size() - at));
                REQUIRE(core.PushBlock(stream.data() + at, count) ==
                        recognizer.PushBlock(stream.data() + at, count));
                // The handler is told neither of these values, so they are compared after every
                // block.
                CHECK(recognizer.LastSymbol() == core.LastSymbol());
                CHECK(recognizer.PendingCount() == core.PendingCount());
            }
            core.StopRecognize();
            recognizer.StopRecognize();
            REQUIRE(seen.size() == expected.seen.size());
            for (std::size_t i = 0; i < seen.size(); ++i) {
                CHECK(seen[i].code == expected.seen[i].code);
                CHECK(SameRun(seen[i].run, expected.seen[i].run));
                CHECK(seen[i].streamLength == expected.seen[i].streamLength);
            }
            // The last key is still held at the end: StopRecognize reports it, with no ending window.
            REQUIRE_FALSE(seen.empty());
            CHECK(seen.back().code == kSymbolD);
            CHECK(seen.back().run.endingWindow == -1);
        }
    }
}

TEST_CASE("a handler may replace itself, throw, or be cleared") {
    const std::vector<std::int16_t> stream = KeyStream("1234");
    Recognizer recognizer;
    recognizer.SetFormatArray(kRate, 1);
    std::vector<char> first;
    std::vector<char> second;
    recognizer.SetKeyHandler([&](SymbolCode code, const RunSpan&) {
        first.push_back(SymbolToChar(code));
        // The handler replaces itself and then goes on using its captures. The recogniser has to
        // keep the running callable alive until it returns, or the '+' below would go through a
        // destroyed object.
        recognizer.SetKeyHandler([&](SymbolCode next, const RunSpan&) {
            second.push_back(SymbolToChar(next));
            throw std::runtime_error("a failing handler");
        });
        first.push_back('+');  // still running after its own replacement
    });
    recognizer.StartRecognize();
    // One block carries all four keys. Keys 1, 2 and 3 end in its pauses, so the replacement and
    // both throws happen inside this call, which must still return Accepted.
    CHECK(recognizer.PushBlock(stream.data(), static_cast<std::int32_t>(stream.size())) ==
          PushResult::Accepted);
    CHECK(first == std::vector<char>{'1', '+'});
    CHECK(second == std::vector<char>{'2', '3'});  // a throw does not disturb the stream
    recognizer.SetKeyHandler(nullptr);
    recognizer.StopRecognize();  // key 4, held at the end, goes nowhere
    CHECK(second == std::vector<char>{'2', '3'});
    CHECK_FALSE(recognizer.IsRecognizing());
}

}  // namespace dtmf

// Literal mode: the component's keys for the same blocks, timed by the press-time model.
#include <doctest.h>

#include <cmath>
#include <cstdlib>
#include <numeric>

#include "dtmf/key_detector.h"
#include "dtmf/recognizer_core.h"
#include "key_signal.h"
#include "run_detector.h"

namespace {

using dtmf_test::KeySignal;
using dtmf_test::SignalShape;

// A quality of 0 leaves the choice to the detector, which then works at Quality 1.
dtmf::DetectorSettings Literal(std::int32_t rate, std::int32_t channels, std::int32_t quality = 0) {
    dtmf::DetectorSettings settings;
    settings.rate = rate;
    settings.channels = channels;
    settings.mode = dtmf::DetectorMode::Literal;
    settings.quality = quality;
    return settings;
}

// Gives the reference for the comparison by driving the recogniser core directly. It takes the
// same block size as the detector run, because where the blocks are cut can change which keys come
// out.
std::string ComponentKeys(const dtmf::DetectorSettings& settings, const std::vector<std::int16_t>& samples,
                          std::size_t blockElements) {
    dtmf::RecognizerCore core;
    core.SetFormatArray(settings.rate, settings.channels);
    // Zero means no quality was chosen, so the core keeps its own default.
    if (settings.quality != 0) core.SetQuality(settings.quality);
    std::string keys;
    core.OnRecognize = [&](dtmf::SymbolCode code) { keys.push_back(dtmf::SymbolToChar(code)); };
    core.StartRecognize();
    for (std::size_t at = 0; at < samples.size(); at += blockElements) {
        // The last block holds whatever is left. The count is in samples, not frames, so a stereo
        // block of 801 ends in the middle of a frame.
        const std::size_t count = std::min(blockElements, samples.size() - at);
        core.PushBlock(samples.data() + at, static_cast<std::int32_t>(count));
    }
    core.StopRecognize();
    return keys;
}

// Keys with lengths and pauses that put their edges at every phase of the window grid.
KeySignal SpreadKeys(const SignalShape& shape, int presses) {
    std::string keys;
    std::vector<double> tones;
    std::vector<double> pauses;
    for (int i = 0; i < presses; ++i) {
        // The string has 16 keys and the index wraps, so press 17 is '1' again. Tones and pauses
        // grow by different steps: press 0 lasts 60 ms with a 70 ms pause, press 23 lasts 99.1 ms
        // with a 136.7 ms pause.
        keys.push_back("0123456789*#ABCD"[i % 16]);
        tones.push_back(60.0 + 1.7 * i);
        pauses.push_back(70.0 + 2.9 * i);
    }
    return dtmf_test::MakeKeySignal(keys, tones, pauses, shape);
}

}  // namespace

TEST_CASE("literal mode reports the component's keys for the same blocks, splits included") {
    struct Case {
        std::int32_t rate;
        std::int32_t channels;
        std::size_t blockElements;
        std::int32_t quality;
    };
    // The rows vary how blocks fall on the signal: 160 samples at 8000 Hz are 20 ms, 801 stereo
    // samples split a frame, and 480000 at 48000 Hz are 10 seconds, which takes the whole signal
    // of about 4.6 seconds in one block.
    const Case cases[] = {
        {8000, 1, 800, 1},   {8000, 1, 160, 1},     {8000, 2, 801, 2}, {11025, 1, 4410, 4},
        {44100, 2, 8820, 1}, {48000, 1, 480000, 3}, {6000, 1, 600, 1},
    };
    for (const Case& c : cases) {
        CAPTURE(c.rate);
        CAPTURE(c.blockElements);
        SignalShape shape;
        shape.rate = c.rate;
        shape.channels = c.channels;
        shape.noiseDbfs = -40.0;
        const KeySignal signal = SpreadKeys(shape, 24);
        const dtmf::DetectorSettings settings = Literal(c.rate, c.channels, c.quality);
        const auto run = dtmf_test::RunDetector(settings, signal.samples, c.blockElements);
        CHECK(run.status == dtmf::DetectorStatus::Ok);
        // The keys are compared with the core's output and not with signal.presses, so a split or
        // lost press is accepted as long as both sides agree.
        CHECK(dtmf_test::KeysOf(run.presses) == ComponentKeys(settings, signal.samples, c.blockElements));
    }
}

TEST_CASE("literal press times lie on the truth on average, at every Quality") {
    for (const std::int32_t quality : {1, 2, 4}) {
        CAPTURE(quality);
        SignalShape shape;
        const KeySignal signal = SpreadKeys(shape, 32);
        // 80000 samples are 10 seconds and the signal lasts about 6.5, so everything arrives in
        // one block and block edges cannot affect the times.
        const auto run = dtmf_test::RunDetector(Literal(8000, 1, quality), signal.samples, 80000);
        // The loop pairs presses by index, which only makes sense when none is missing or split.
        REQUIRE(run.presses.size() == signal.presses.size());
        double startSum = 0.0;
        double endSum = 0.0;
        double worst = 0.0;
        for (std::size_t i = 0; i < run.presses.size(); ++i) {
            // Seconds times 8000 gives frames, and 8 frames make a millisecond. The sign is kept
            // so that early and late errors cancel in the sums, while worst takes absolute values.
            const double startMs =
                (run.presses[i].startSeconds * 8000.0 - signal.presses[i].startFrame) / 8.0;
            const double endMs = (run.presses[i].endSeconds * 8000.0 - signal.presses[i].endFrame) / 8.0;
            startSum += startMs;
            endSum += endMs;
            worst = std::max({worst, std::fabs(startMs), std::fabs(endMs)});
        }
        const double n = static_cast<double>(run.presses.size());
        // Each time is the middle of a step the edge lies in; the model is off when the mean is.
        const double halfStepMs = 1000.0 * (4096 >> quality) / 2.0 / 88200.0;
        CHECK(std::fabs(startSum / n) < 2.0);
        CHECK(std::fabs(endSum / n) < 2.0);
        CHECK(worst < halfStepMs + 1.5);
    }
}

TEST_CASE("literal mode reports a press with the block whose windows end it, within MaxDelayFrames") {
    // Short blocks at a rate where the component does not split or lose presses with them.
    SignalShape shape;
    shape.rate = 44100;
    const KeySignal signal = SpreadKeys(shape, 12);
    for (const std::int32_t quality : {1, 4}) {
        CAPTURE(quality);
        // 441 samples are 10 ms at this rate, shorter than any tone or pause in the signal.
        const std::size_t block = 441;
        const auto run = dtmf_test::RunDetector(Literal(44100, 1, quality), signal.samples, block);
        const std::int64_t bound = dtmf::KeyDetector(Literal(44100, 1, quality)).MaxDelayFrames();
        REQUIRE(run.presses.size() == signal.presses.size());
        for (std::size_t i = 0; i < run.presses.size(); ++i) {
            CHECK(run.reportedAt[i] >= run.presses[i].endFrame);
            // One block is added to the bound because presses are handed out only by a call, so a
            // press that is ready inside a block waits for that block's push.
            CHECK(run.reportedAt[i] - run.presses[i].endFrame <= bound + static_cast<std::int64_t>(block));
        }
    }
}

TEST_CASE("literal mode: Finish reports the key still held, and later pushes start nothing") {
    SignalShape shape;
    // With no pause after it, the tone runs to the last sample: the press covers frames 800 to
    // 3200, and the key is still down when the Push ends.
    const KeySignal signal = dtmf_test::MakeKeySignal("7", {300.0}, {0.0}, shape);
    dtmf::KeyDetector detector(Literal(8000, 1));
    std::vector<dtmf::KeyPress> presses;
    CHECK(detector.Push(signal.samples.data(), signal.samples.size(), presses) == dtmf::DetectorStatus::Ok);
    CHECK(presses.empty());
    CHECK(detector.Finish(presses) == dtmf::DetectorStatus::Ok);
    REQUIRE(presses.size() == 1);
    CHECK(presses[0].key == '7');
    CHECK(presses[0].endFrame <= detector.FramesPushed());
    // 100 frames are 12.5 ms, a little more than the half step of 11.6 ms at Quality 1.
    CHECK(std::llabs(presses[0].endFrame - signal.presses[0].endFrame) < 100);
    // The same signal is accepted with Ok but must add nothing. Both calls append to the list that
    // already holds the first press, so a size of 1 at the end covers them together.
    CHECK(detector.Push(signal.samples.data(), signal.samples.size(), presses) == dtmf::DetectorStatus::Ok);
    CHECK(detector.Finish(presses) == dtmf::DetectorStatus::Ok);
    CHECK(presses.size() == 1);
}

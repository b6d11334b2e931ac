// Verified mode: every valid key once, at its true times, and nothing else.
#include <doctest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "dtmf/key_detector.h"
#include "key_signal.h"
#include "run_detector.h"

namespace {

using dtmf_test::KeySignal;
using dtmf_test::SignalShape;

// Sixteen different keys, so neither this string nor copies of it joined together put the same key
// twice in a row: at a seam D is followed by 0. A key wrongly split or merged therefore shows up
// as a changed key string.
const std::string kAllKeys = "0123456789*#ABCD";

// Sets the rate and channel count and leaves the other settings at their defaults. The tests here
// never set a mode, so they rely on verified being the default mode.
dtmf::DetectorSettings Verified(std::int32_t rate, std::int32_t channels) {
    dtmf::DetectorSettings settings;
    settings.rate = rate;
    settings.channels = channels;
    return settings;
}

// Every true press found once, in order, with its start and end close to the truth: on average
// within 1.5 ms (the press-time model off by 5 ms fails this), each within 5 ms.
void CheckFoundAtTruth(const KeySignal& signal, const std::vector<dtmf::KeyPress>& presses,
                       std::int32_t rate) {
    // The expected string is built from the signal's own presses, so the comparison catches a
    // missing, extra, repeated or reordered key. It has to be a REQUIRE: the loop below uses one
    // index for both lists and would read past the shorter one if their lengths differed.
    std::string truth;
    for (const auto& press : signal.presses) truth.push_back(press.key);
    REQUIRE(dtmf_test::KeysOf(presses) == truth);
    double startSum = 0.0;
    double endSum = 0.0;
    for (std::size_t i = 0; i < presses.size(); ++i) {
        // Seconds times rate gives a position in frames that keeps its fraction, and the
        // difference is then turned into milliseconds. At 8000 Hz a start reported at 0.1005 s
        // against a true frame of 800 is 804 - 800 = 4 frames, or 0.5 ms. A positive value means
        // reported late.
        const double startMs =
            (presses[i].startSeconds * rate - signal.presses[i].startFrame) * 1000.0 / rate;
        const double endMs = (presses[i].endSeconds * rate - signal.presses[i].endFrame) * 1000.0 / rate;
        CAPTURE(i);
        CHECK(std::fabs(startMs) < 5.0);
        CHECK(std::fabs(endMs) < 5.0);
        // The sums keep the sign, unlike the two checks above. Errors of +3 and -3 ms cancel,
        // while a steady lag of 2 ms passes the check on each press and still fails the one on the
        // average.
        startSum += startMs;
        endSum += endMs;
    }
    // With no presses at all the averages would be 0/0, and since NaN < 1.5 is false the checks
    // would fail. A signal passed in must therefore hold at least one key.
    const auto n = static_cast<double>(presses.size());
    CHECK(std::fabs(startSum / n) < 1.5);
    CHECK(std::fabs(endSum / n) < 1.5);
}

}  // namespace

TEST_CASE("verified mode finds every key once, at its true times, across levels, twist, offset and noise") {
    struct Case {
        const char* what;
        SignalShape shape;
        double toneMs;
        double pauseMs;
    };
    // The arguments after the rate are the tone level in dBFS, the twist in dB, the frequency
    // offset in percent and the noise level in dBFS. A positive twist raises the column tone
    // against the row tone, so -10 with +4 means a row at -10 and a column at -6 dBFS.
    const auto shape = [](std::int32_t rate, double level, double twist, double offset, double noise) {
        SignalShape s;
        s.rate = rate;
        s.toneLevelDbfs = level;
        s.twistDb = twist;
        s.offsetPercent = offset;
        s.noiseDbfs = noise;
        return s;
    };
    // Noise at -200 dBFS is an amplitude of 1e-10 of full scale, far below one 16-bit step of
    // about 3e-5, so those cases are in effect noiseless. The noisy 8000 Hz case has tones at -20
    // and noise at -35 dBFS, which gives the 15 dB in its name.
    const Case cases[] = {
        {"loud", shape(8000, -3.0, 0.0, 0.0, -200.0), 100.0, 100.0},
        {"quiet, -40 dBFS per tone", shape(8000, -40.0, 0.0, 0.0, -200.0), 100.0, 100.0},
        {"twist +4 dB", shape(8000, -10.0, 4.0, 0.0, -200.0), 100.0, 100.0},
        {"twist -8 dB", shape(8000, -10.0, -8.0, 0.0, -200.0), 100.0, 100.0},
        {"1.5 % low", shape(8000, -10.0, 0.0, -1.5, -200.0), 100.0, 100.0},
        {"1.5 % high", shape(8000, -10.0, 0.0, 1.5, -200.0), 100.0, 100.0},
        {"40 ms tones and pauses", shape(8000, -10.0, 0.0, 0.0, -200.0), 40.0, 40.0},
        {"noise 15 dB below the tones", shape(8000, -20.0, 0.0, 0.0, -35.0), 100.0, 100.0},
        {"6000 Hz", shape(6000, -10.0, 0.0, 0.0, -60.0), 60.0, 60.0},
        {"44100 Hz", shape(44100, -10.0, 0.0, 0.0, -60.0), 60.0, 60.0},
        {"96000 Hz", shape(96000, -10.0, 0.0, 0.0, -60.0), 60.0, 60.0},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        // The key string is sent twice, so a run must yield 32 presses and each key has to be
        // found again after all the others have been heard.
        const KeySignal signal =
            dtmf_test::MakeKeySignal(kAllKeys + kAllKeys, {c.toneMs}, {c.pauseMs}, c.shape);
        // The block length is a fixed number of samples, not a time: 4096 samples last 512 ms at
        // 8000 Hz but about 43 ms at 96000 Hz.
        const auto run = dtmf_test::RunDetector(Verified(c.shape.rate, 1), signal.samples, 4096);
        CHECK(run.status == dtmf::DetectorStatus::Ok);
        CheckFoundAtTruth(signal, run.presses, c.shape.rate);
    }
}

// The result of a single push is first checked against the truth and then serves as the reference,
// so agreement between the cuts cannot come from all of them being wrong in the same way.
TEST_CASE("verified presses do not depend on how the input is cut into blocks, stereo included") {
    SignalShape shape;
    shape.channels = 2;
    shape.noiseDbfs = -50.0;
    const KeySignal signal = dtmf_test::MakeKeySignal(kAllKeys, {45.0, 70.0, 120.0}, {45.0, 90.0}, shape);
    const auto whole = dtmf_test::RunDetector(Verified(8000, 2), signal.samples, signal.samples.size());
    CheckFoundAtTruth(signal, whole.presses, 8000);
    // Block lengths count elements, and a stereo frame has two. The odd lengths 1, 159 and 20001
    // therefore end pushes in the middle of a frame: 159 elements are 79 frames and one channel of
    // the next. The detector must carry that half frame over to the next push. 1600 is the even
    // case, 800 whole frames.
    for (const std::size_t block :
         {std::size_t{1}, std::size_t{159}, std::size_t{1600}, std::size_t{20001}}) {
        CAPTURE(block);
        const auto run = dtmf_test::RunDetector(Verified(8000, 2), signal.samples, block);
        REQUIRE(run.presses.size() == whole.presses.size());
        for (std::size_t i = 0; i < run.presses.size(); ++i) {
            CHECK(run.presses[i].key == whole.presses[i].key);
            CHECK(run.presses[i].startFrame == whole.presses[i].startFrame);
            CHECK(run.presses[i].endFrame == whole.presses[i].endFrame);
            // Exact equality is meant, without a tolerance. The arithmetic behind a press must not
            // depend on where a push ended, for instance by adding up the same samples in a
            // different grouping.
            CHECK(run.presses[i].confidence == whole.presses[i].confidence);
        }
    }
}

// For each block length the one-thread run is the reference, and threaded runs are compared with
// it at the same block length. Report times depend on the block length, so runs with different
// cuts could not be compared this way.
TEST_CASE("verified presses with several threads are those of one thread, reported with the same push") {
    // 12 s of keys in noise, stereo: one whole push has the input stages of its 8192-element
    // slices run ahead and runs several seconds ahead of the checks; short blocks do neither.
    SignalShape shape;
    shape.channels = 2;
    shape.noiseDbfs = -40.0;
    std::string keys;
    for (int i = 0; i < 5; ++i) keys += kAllKeys;
    const KeySignal signal = dtmf_test::MakeKeySignal(keys, {45.0, 70.0, 120.0}, {45.0, 90.0}, shape);
    for (const std::size_t block : {signal.samples.size(), std::size_t{159}, std::size_t{20001}}) {
        const auto one = dtmf_test::RunDetector(Verified(8000, 2), signal.samples, block);
        // Five rounds of 16 keys make 80 presses. Without this check, a reference that found
        // nothing would match threaded runs that also found nothing.
        CHECK(one.presses.size() == keys.size());
        for (const std::int32_t threads : {2, 3, 8}) {
            CAPTURE(block);
            CAPTURE(threads);
            dtmf::DetectorSettings settings = Verified(8000, 2);
            settings.threads = threads;
            const auto run = dtmf_test::RunDetector(settings, signal.samples, block);
            CHECK(run.status == one.status);
            // This compares when each press was handed out, not just what was found. A threaded
            // run that gave the right presses one push later would fail here.
            CHECK(run.reportedAt == one.reportedAt);
            REQUIRE(run.presses.size() == one.presses.size());
            for (std::size_t i = 0; i < run.presses.size(); ++i) {
                CAPTURE(i);
                CHECK(run.presses[i].key == one.presses[i].key);
                // Times, levels and confidence are compared for exact equality, so work shared
                // among threads must produce the same floating-point results as work done in
                // sequence.
                CHECK(run.presses[i].startSeconds == one.presses[i].startSeconds);
                CHECK(run.presses[i].endSeconds == one.presses[i].endSeconds);
                CHECK(run.presses[i].rowLevelDb == one.presses[i].rowLevelDb);
                CHECK(run.presses[i].columnLevelDb == one.presses[i].columnLevelDb);
                CHECK(run.presses[i].confidence == one.presses[i].confidence);
            }
        }
    }
}

TEST_CASE("a held key is one press, a short dropout inside a press does not split it, a 40 ms pause does") {
    SignalShape shape;
    shape.noiseDbfs = -50.0;
    // 2 s of one key, pushed in 20 ms blocks.
    const KeySignal held = dtmf_test::MakeKeySignal("5", {2000.0}, {100.0}, shape);
    // The truth holds a single key 5, so a hold broken into two presses would give "55" and fail
    // at the string comparison.
    const auto heldRun = dtmf_test::RunDetector(Verified(8000, 1), held.samples, 160);
    CheckFoundAtTruth(held, heldRun.presses, 8000);

    // The same key twice with 6 ms of silence between is one press; with 40 ms, two.
    const KeySignal dropout = dtmf_test::MakeKeySignal("55", {100.0}, {6.0, 100.0}, shape);
    const auto dropoutRun = dtmf_test::RunDetector(Verified(8000, 1), dropout.samples, 160);
    REQUIRE(dtmf_test::KeysOf(dropoutRun.presses) == "5");
    // The limit of 40 frames is 5 ms at 8000 Hz. CheckFoundAtTruth cannot be used here because the
    // signal lists two presses where one is expected: the merged press must start with the first
    // tone and end with the second, hence presses[1] for the end.
    CHECK(std::llabs(dropoutRun.presses[0].startFrame - dropout.presses[0].startFrame) < 40);
    CHECK(std::llabs(dropoutRun.presses[0].endFrame - dropout.presses[1].endFrame) < 40);
    const KeySignal repeat = dtmf_test::MakeKeySignal("55", {100.0}, {40.0, 100.0}, shape);
    CheckFoundAtTruth(repeat, dtmf_test::RunDetector(Verified(8000, 1), repeat.samples, 160).presses, 8000);
}

TEST_CASE("verified mode gives no key for what a receiver must reject") {
    struct Case {
        const char* what;
        std::string keys;
        double toneMs;
        SignalShape shape;
    };
    SignalShape low;
    low.offsetPercent = -3.5;
    SignalShape high;
    high.offsetPercent = 3.5;
    SignalShape twisted;
    twisted.twistDb = 14.0;
    SignalShape nominal;
    // Each case departs from a plain signal in one property, and the other test accepts a milder
    // value of it: 40 ms tones against 20, an offset of 1.5 % against 3.5, a twist of -8 dB
    // against 14. A changed limit has to stay between those pairs. At 3.5 % low, a 697 Hz row tone
    // arrives at about 672.6 Hz.
    const Case cases[] = {
        {"20 ms tones", kAllKeys, 20.0, nominal},
        {"tones 3.5 % low", kAllKeys, 100.0, low},
        {"tones 3.5 % high", kAllKeys, 100.0, high},
        {"twist of 14 dB", kAllKeys, 100.0, twisted},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        const KeySignal signal = dtmf_test::MakeKeySignal(c.keys, {c.toneMs}, {100.0}, c.shape);
        CHECK(dtmf_test::RunDetector(Verified(8000, 1), signal.samples, 800).presses.empty());
    }
}

TEST_CASE("music-like pairs give no key: tones that glide through a key's, or fade away") {
    const std::int32_t rate = 8000;
    const double pi = 3.14159265358979323846;
    // Key 5 (770 and 1336 Hz), 400 ms, amid silence.
    const auto pair = [&](double glide, double decaySeconds) {
        std::vector<std::int16_t> samples(static_cast<std::size_t>(rate), 0);
        const auto length = static_cast<std::size_t>(0.4 * rate);
        double rowPhase = 0.0;
        double columnPhase = 0.0;
        for (std::size_t n = 0; n < length; ++n) {
            const double t = static_cast<double>(n) / rate;
            // The frequencies pass the nominal ones in the middle.
            const double factor = 1.0 + glide * (t / 0.4 - 0.5);
            // Phase is summed up sample by sample because the frequency changes along the way. A
            // glide of 0.08 runs the factor from 0.96 to 1.04, taking the row tone from 739.2 to
            // 800.8 Hz without a jump in the waveform.
            rowPhase += 2.0 * pi * 770.0 * factor / rate;
            columnPhase += 2.0 * pi * 1336.0 * factor / rate;
            double amplitude = 8000.0;
            // A decay of zero stands for a steady level and must skip this line, which would
            // otherwise divide by zero. With 0.06 the amplitude falls from 8000 to about 2943
            // after 60 ms.
            if (decaySeconds > 0.0) amplitude *= std::exp(-t / decaySeconds);
            samples[n + static_cast<std::size_t>(0.3 * rate)] = static_cast<std::int16_t>(
                std::lround(amplitude * (std::sin(rowPhase) + std::sin(columnPhase))));
        }
        return samples;
    };
    struct Case {
        const char* what;
        std::vector<std::int16_t> samples;
    };
    const Case cases[] = {
        {"a glide of 8 % over 400 ms", pair(0.08, 0.0)},
        {"a note decaying with 60 ms", pair(0.0, 0.06)},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        CHECK(dtmf_test::RunDetector(Verified(rate, 1), c.samples, 800).presses.empty());
    }
    // The same pair held steady is a key.
    CHECK(dtmf_test::KeysOf(dtmf_test::RunDetector(Verified(rate, 1), pair(0.0, 0.0), 800).presses) == "5");
}

TEST_CASE("single tones, clipped noise, DC and full-scale square waves give no key") {
    const std::int32_t rate = 8000;
    const auto frames = static_cast<std::size_t>(3 * rate);
    // The index captured in the loop below identifies a failing input: 0 to 7 are the single tones
    // in the order listed, 8 the clipped noise, 9 the constant level and 10 the square wave.
    std::vector<std::vector<std::int16_t>> inputs;
    for (const double hz : {697.0, 770.0, 852.0, 941.0, 1209.0, 1336.0, 1477.0, 1633.0}) {
        std::vector<std::int16_t> tone(frames);
        for (std::size_t n = 0; n < frames; ++n) {
            tone[n] = static_cast<std::int16_t>(
                std::lround(16000.0 * std::sin(2.0 * 3.14159265358979 * hz * n / rate)));
        }
        inputs.push_back(tone);
    }
    // The fixed seed repeats the same noise from run to run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-32768, 32767);
    std::vector<std::int16_t> clipped(frames);
    // Just the sign of the random value is kept, which turns the noise into jumps between the two
    // ends of the 16-bit range.
    for (auto& sample : clipped) sample = static_cast<std::int16_t>(noise(random) < 0 ? -32768 : 32767);
    inputs.push_back(clipped);
    // Builds a vector of `frames` samples that all hold 20000. The cast keeps the value in the
    // element type.
    inputs.emplace_back(frames, static_cast<std::int16_t>(20000));
    std::vector<std::int16_t> square(frames);
    for (std::size_t n = 0; n < frames; ++n)
        square[n] = static_cast<std::int16_t>((n / 4) % 2 == 0 ? 32767 : -32768);
    inputs.push_back(square);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        CAPTURE(i);
        const auto run = dtmf_test::RunDetector(Verified(rate, 1), inputs[i], 800);
        CHECK(run.status == dtmf::DetectorStatus::Ok);
        CHECK(run.presses.empty());
    }
    // At rates that cannot carry the tones, 2 s of noise is no key either.
    for (const std::int32_t low : {1, 100, 3000}) {
        CAPTURE(low);
        // Two seconds at the low rate are 2 * low samples: 2 at 1 Hz and 6000 at 3000 Hz, within
        // the 24000 that `clipped` holds. A rate added to this list must not exceed 12000. Half of
        // 3000 Hz is 1500 Hz, below the 1633 Hz column tone.
        const std::vector<std::int16_t> noiseAtLow(clipped.begin(), clipped.begin() + 2 * low);
        CHECK(dtmf_test::RunDetector(Verified(low, 1), noiseAtLow, 800).presses.empty());
    }
}

TEST_CASE("verified presses are reported within MaxDelayFrames of their end, and never before it") {
    SignalShape shape;
    shape.noiseDbfs = -50.0;
    const KeySignal signal = dtmf_test::MakeKeySignal(kAllKeys, {40.0, 300.0, 60.0}, {40.0, 70.0}, shape);
    const std::int64_t bound = dtmf::KeyDetector(Verified(8000, 1)).MaxDelayFrames();
    // An eighth of a second at most: live input shows each key soon after it ends.
    CHECK(bound <= 1000);
    // Blocks of 8 samples are 1 ms long, so the report times are fine-grained. Larger blocks would
    // add the wait for the block to fill to the delay being measured.
    const auto run = dtmf_test::RunDetector(Verified(8000, 1), signal.samples, 8);
    REQUIRE(run.presses.size() == signal.presses.size());
    for (std::size_t i = 0; i < run.presses.size(); ++i) {
        CAPTURE(i);
        // Both values are in frames. A report before the end would mean the end had been guessed
        // while the tone was still sounding.
        CHECK(run.reportedAt[i] >= run.presses[i].endFrame);
        CHECK(run.reportedAt[i] - run.presses[i].endFrame <= bound);
    }
}

TEST_CASE("verified mode reports the levels and the confidence of each press") {
    SignalShape shape;
    shape.toneLevelDbfs = -20.0;
    shape.twistDb = -4.0;
    // The two keys share neither row nor column, so the levels are measured on four different
    // tones.
    const KeySignal signal = dtmf_test::MakeKeySignal("19", {100.0}, {100.0}, shape);
    const auto run = dtmf_test::RunDetector(Verified(8000, 1), signal.samples, 800);
    REQUIRE(run.presses.size() == 2);
    for (const auto& press : run.presses) {
        // The twist of -4 dB applies to the column, so the row stays at -20 and the column is at
        // -24 dBFS. Approx scales its tolerance as epsilon times one plus the larger magnitude:
        // 0.02 * 21 is about 0.42 dB for the row and 0.02 * 25 is 0.5 dB for the column.
        CHECK(press.rowLevelDb == doctest::Approx(-20.0).epsilon(0.02));
        CHECK(press.columnLevelDb == doctest::Approx(-24.0).epsilon(0.02));
        CHECK(press.confidence > 0.95f);
        CHECK(press.confidence <= 1.0f);
    }
}

TEST_CASE("verified Finish reports a key held to the end; pushes after it start nothing") {
    SignalShape shape;
    // The pause of 0 ms makes the signal stop with the tone, so the detector has no silence from
    // which to see the end, and the press has to come from Finish.
    const KeySignal signal = dtmf_test::MakeKeySignal("7", {300.0}, {0.0}, shape);
    dtmf::KeyDetector detector(Verified(8000, 1));
    std::vector<dtmf::KeyPress> presses;
    CHECK(detector.Push(signal.samples.data(), signal.samples.size(), presses) == dtmf::DetectorStatus::Ok);
    CHECK(presses.empty());
    CHECK(detector.Finish(presses) == dtmf::DetectorStatus::Ok);
    REQUIRE(presses.size() == 1);
    CHECK(presses[0].key == '7');
    CHECK(std::llabs(presses[0].endFrame - signal.presses[0].endFrame) <= 8);
    // The same vector is passed on, so the final count of 1 shows that the later Push and Finish,
    // which still return Ok, neither add a press nor remove the first.
    CHECK(detector.Push(signal.samples.data(), signal.samples.size(), presses) == dtmf::DetectorStatus::Ok);
    CHECK(detector.Finish(presses) == dtmf::DetectorStatus::Ok);
    CHECK(presses.size() == 1);
}

TEST_CASE(
    "a press whose one tone wanders, or whose tones move apart, as a low-rate codec makes them, is a key; "
    "both tones moving together is not") {
    const std::int32_t rate = 8000;
    const double pi = 3.14159265358979323846;
    // Key 5 (770 and 1336 Hz) for 120 ms, or `seconds`, the tones of its second half moved by the
    // given fractions.
    const auto press = [&](double rowMove, double columnMove, double seconds = 0.12) {
        std::vector<std::int16_t> samples(static_cast<std::size_t>(rate / 2), 0);
        const auto length = static_cast<std::size_t>(seconds * rate);
        double rowPhase = 0.0;
        double columnPhase = 0.0;
        for (std::size_t n = 0; n < length; ++n) {
            const bool second = n >= length / 2;
            rowPhase += 2.0 * pi * 770.0 * (second ? 1.0 + rowMove : 1.0) / rate;
            columnPhase += 2.0 * pi * 1336.0 * (second ? 1.0 + columnMove : 1.0) / rate;
            samples[n + static_cast<std::size_t>(0.1 * rate)] =
                static_cast<std::int16_t>(std::lround(6000.0 * (std::sin(rowPhase) + std::sin(columnPhase))));
        }
        return samples;
    };
    struct Case {
        const char* what;
        std::vector<std::int16_t> samples;
        const char* keys;
    };
    // The cases come in accepted and rejected neighbours that bracket the limits. One tone may
    // move by 3 % in a 120 ms press but not by 6 %; in 50 ms, 2.2 % passes and 3 % does not.
    // Direction counts too: 1.6 % on one tone passes while 1.6 % on both the same way fails, yet 2
    // % in opposite directions passes. An empty string expects no press.
    const Case cases[] = {
        {"the column tone 1.6 % higher in the second half, the row tone held", press(0.0, 0.016), "5"},
        {"the row tone 1.6 % lower in the second half, the column tone held", press(-0.016, 0.0), "5"},
        {"both tones 1.6 % higher in the second half, as a bend moves a chord", press(0.016, 0.016), ""},
        {"one tone 3 % higher in the second half, the other held", press(0.0, 0.03), "5"},
        {"one tone 6 % higher in the second half", press(0.0, 0.06), ""},
        {"a 50 ms press, one tone 2.2 % higher in its second half", press(0.0, 0.022, 0.05), "5"},
        {"a 50 ms press, one tone 3 % higher in its second half", press(0.0, 0.03, 0.05), ""},
        {"the row tone 2 % higher and the column tone 2 % lower, moved apart as a codec does",
         press(0.02, -0.02), "5"},
        {"the tones moved apart by 3.5 % each", press(0.035, -0.035), ""},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        CHECK(dtmf_test::KeysOf(dtmf_test::RunDetector(Verified(rate, 1), c.samples, 800).presses) == c.keys);
    }
}

TEST_CASE(
    "a key whose tone starts louder than it holds, as a codec sets its onset, is found at its true times") {
    const std::int32_t rate = 8000;
    const double pi = 3.14159265358979323846;
    // Key 4 (770 and 1209 Hz) from 0.1 s for 100 ms, its column tone 8 dB louder over its first
    // 20 ms: half of that onset lies above the rest of the tone.
    const std::size_t first = static_cast<std::size_t>(0.1 * rate);
    const std::size_t length = static_cast<std::size_t>(0.1 * rate);
    const std::size_t onset = static_cast<std::size_t>(0.02 * rate);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(rate / 2), 0);
    for (std::size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / rate;
        // A factor of 2.5 is about 8 dB, so the column amplitude is 10000 in the onset and 4000
        // after it. Half of the loudest level is 5000, above the held tone: an end placed where
        // the level falls below that half would land near sample 960 instead of 1600.
        const double column = (n < onset ? 2.5 : 1.0) * 4000.0 * std::sin(2.0 * pi * 1209.0 * t);
        samples[first + n] =
            static_cast<std::int16_t>(std::lround(4000.0 * std::sin(2.0 * pi * 770.0 * t) + column));
    }
    const auto presses = dtmf_test::RunDetector(Verified(rate, 1), samples, 160).presses;
    REQUIRE(dtmf_test::KeysOf(presses) == "4");
    // The limit of 8 frames is 1 ms, tighter than the 5 ms that CheckFoundAtTruth allows for a
    // single press.
    CHECK(std::llabs(presses[0].startFrame - static_cast<std::int64_t>(first)) <= 8);
    CHECK(std::llabs(presses[0].endFrame - static_cast<std::int64_t>(first + length)) <= 8);
}

TEST_CASE(
    "at redaction's operating point a press with a key's tone structure is kept where the music checks drop "
    "it") {
    const std::int32_t rate = 8000;
    const double pi = 3.14159265358979323846;
    // Key 5 for 120 ms, both tones 1.6 % higher in the second half as a bend moves a chord, and
    // optionally a third note 2 dB under the weaker tone.
    const auto press = [&](bool thirdNote) {
        std::vector<std::int16_t> samples(static_cast<std::size_t>(rate / 2), 0);
        const auto length = static_cast<std::size_t>(0.12 * rate);
        double rowPhase = 0.0;
        double columnPhase = 0.0;
        for (std::size_t n = 0; n < length; ++n) {
            // Both tones move by the same factor, to about 782.3 and 1357.4 Hz, the pattern that
            // the default settings reject as a bent chord.
            const double move = n >= length / 2 ? 1.016 : 1.0;
            rowPhase += 2.0 * pi * 770.0 * move / rate;
            columnPhase += 2.0 * pi * 1336.0 * move / rate;
            // 0.79 is about -2 dB against the amplitude of 1 that each key tone has here. The
            // note's frequency is constant, so its phase can be taken straight from n. The three
            // tones peak at 6000 * 2.79 = 16740 at most, within 16 bits.
            const double third =
                thirdNote ? 0.79 * std::sin(2.0 * pi * 2100.0 * static_cast<double>(n) / rate) : 0.0;
            samples[n + static_cast<std::size_t>(0.1 * rate)] = static_cast<std::int16_t>(
                std::lround(6000.0 * (std::sin(rowPhase) + std::sin(columnPhase) + third)));
        }
        return samples;
    };
    for (const bool thirdNote : {false, true}) {
        CAPTURE(thirdNote);
        const std::vector<std::int16_t> samples = press(thirdNote);
        dtmf::DetectorSettings settings = Verified(rate, 1);
        CHECK(dtmf_test::KeysOf(dtmf_test::RunDetector(settings, samples, 800).presses) == "");
        // The samples stay the same between the two runs, so the change from no key to "5" comes
        // from this setting alone.
        settings.recallFirst = true;
        CHECK(dtmf_test::KeysOf(dtmf_test::RunDetector(settings, samples, 800).presses) == "5");
    }
}

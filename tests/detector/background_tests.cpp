// Verified mode under what real recordings put around and under keys: loud bass and hum below the
// key band, and notes whose lines fall on a key's tones.
#include <doctest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dtmf/math_constants.h"
#include "dtmf/key_detector.h"
#include "key_signal.h"
#include "run_detector.h"

namespace {

using dtmf::kPi;

// The mode is left at its default, which these tests count on being the verified one.
dtmf::DetectorSettings Verified(std::int32_t rate) {
    dtmf::DetectorSettings settings;
    settings.rate = rate;
    settings.channels = 1;
    return settings;
}

struct Line {
    double hz;
    double peakDbfs;
};

// `lines` summed for `frames` frames, onto `samples` where given.
std::vector<std::int16_t> AddLines(std::vector<std::int16_t> samples, std::size_t frames, std::int32_t rate,
                                   const std::vector<Line>& lines) {
    // Only ever grows the buffer: a longer input keeps its tail untouched, and an empty one
    // becomes `frames` of silence to add onto.
    samples.resize(std::max(samples.size(), frames), 0);
    for (std::size_t i = 0; i < frames; ++i) {
        double value = samples[i];
        for (const Line& line : lines) {
            // The level becomes a peak amplitude: -20 dBFS gives 32767 * 0.1, about 3277. Adding
            // the frequency itself as a phase in radians gives the lines different but repeatable
            // starting points, so they do not all begin at zero together.
            value += 32767.0 * std::pow(10.0, line.peakDbfs / 20.0) *
                     std::sin(2.0 * kPi * line.hz * static_cast<double>(i) / rate + line.hz);
        }
        // The limit must come before the cast, since a sum can pass the 16-bit range. Three lines
        // at -10 dBFS peak near 10362 each, and two key tones at -20 dBFS add up to 6553, which
        // could reach about 37639 if all peaks met.
        samples[i] = static_cast<std::int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, value))));
    }
    return samples;
}

}  // namespace

TEST_CASE("verified mode hears every key 10 dB under bass and hum, and beside a steady note") {
    struct Case {
        const char* what;
        std::vector<Line> lines;
    };
    const Case cases[] = {
        {"a bass line and mains hum, each tone of it 10 dB above each key tone",
         {{50.0, -10.0}, {110.0, -10.0}, {165.0, -10.0}}},
        {"a steady note between the key band's rows and columns, 10 dB under each key tone",
         {{1060.0, -30.0}}},
    };
    for (const std::int32_t rate : {8000, 44100}) {
        for (const Case& c : cases) {
            CAPTURE(rate);
            CAPTURE(c.what);
            dtmf_test::SignalShape shape;
            shape.rate = rate;
            shape.toneLevelDbfs = -20.0;
            const std::string keys = "0123456789*#ABCD";
            // The single 80 ms entries repeat for each of the sixteen keys, tone and pause alike.
            const dtmf_test::KeySignal signal = dtmf_test::MakeKeySignal(keys, {80.0}, {80.0}, shape);
            const std::vector<std::int16_t> mixed =
                AddLines(signal.samples, signal.samples.size(), rate, c.lines);
            // Blocks of 160 samples last 20 ms at 8000 Hz but under 4 ms at 44100 Hz, so key edges
            // fall at different places within blocks at the two rates.
            const dtmf_test::DetectorRun run = dtmf_test::RunDetector(Verified(rate), mixed, 160);
            REQUIRE(run.status == dtmf::DetectorStatus::Ok);
            // Stops the test on any mismatch, because the loop below pairs detected and true
            // presses by index.
            REQUIRE(dtmf_test::KeysOf(run.presses) == keys);
            for (std::size_t i = 0; i < keys.size(); ++i) {
                CAPTURE(i);
                // True positions are frame numbers, so they are divided by the rate first; 5 ms is
                // 40 frames at 8000 Hz.
                CHECK(std::fabs(run.presses[i].startSeconds - signal.presses[i].startFrame / double(rate)) <
                      0.005);
                CHECK(std::fabs(run.presses[i].endSeconds - signal.presses[i].endFrame / double(rate)) <
                      0.005);
            }
        }
    }
}

// The 770 and 1336 Hz lines alone would form key 5, so it is the third line that has to make the
// detector refuse. Repeating each note six times gives it several chances to report a key wrongly.
TEST_CASE("verified mode takes no note for a key when its tones come with the other lines of notes") {
    struct Case {
        const char* what;
        std::vector<Line> lines;
        double noteSeconds;
    };
    const Case cases[] = {
        {"a chord: the tones of 5 and a third note between them, 2 dB under the weaker",
         {{770.0, -10.0}, {1336.0, -16.0}, {1050.0, -18.0}},
         0.09},
        {"a chord: the tones of 5 and a third note above them, 2 dB under the weaker",
         {{770.0, -10.0}, {1336.0, -16.0}, {2100.0, -18.0}},
         0.09},
        {"passing notes of 50 ms: the tones of 5 and a third note 7 dB under the weaker",
         {{770.0, -10.0}, {1336.0, -16.0}, {2100.0, -23.0}},
         0.05},
    };
    for (const std::int32_t rate : {8000, 44100}) {
        for (const Case& c : cases) {
            CAPTURE(rate);
            CAPTURE(c.what);
            // Notes with rests between them, as a melody plays them.
            std::vector<std::int16_t> samples;
            // At 8000 Hz a 90 ms note is 720 frames and the rest 800, so the six repeats make 9120
            // samples.
            const auto note = static_cast<std::size_t>(c.noteSeconds * rate);
            const auto rest = static_cast<std::size_t>(0.1 * rate);
            for (int i = 0; i < 6; ++i) {
                // Starting from an empty buffer restarts the phases, so the six notes are
                // identical, each beginning and ending abruptly.
                std::vector<std::int16_t> played = AddLines({}, note, rate, c.lines);
                played.resize(note + rest, 0);
                samples.insert(samples.end(), played.begin(), played.end());
            }
            const dtmf_test::DetectorRun run = dtmf_test::RunDetector(Verified(rate), samples, 160);
            REQUIRE(run.status == dtmf::DetectorStatus::Ok);
            CHECK(dtmf_test::KeysOf(run.presses) == "");
        }
    }
}

// Verified mode on keys that a codec, loud background or a lossy channel has blurred: less of the
// band at their tones than a clean key holds, or cut into short pieces, yet as long as keys last
// and with both tones rising and falling together, which the syllables and notes that leave as
// little of the band at a pair of lines do not.
#include <doctest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "dtmf/math_constants.h"
#include "dtmf/key_detector.h"
#include "run_detector.h"

namespace {

using dtmf::kPi;

struct Tone {
    double hz;
    double peakDbfs;
    double fromSeconds;
    double toSeconds;
};

// The tones summed over one second, each gated on over its span.
std::vector<std::int16_t> Render(std::int32_t rate, const std::vector<Tone>& tones) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(rate), 0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double value = 0.0;
        for (const Tone& tone : tones) {
            if (t < tone.fromSeconds || t >= tone.toSeconds) continue;
            value +=
                32767.0 * std::pow(10.0, tone.peakDbfs / 20.0) * std::sin(2.0 * kPi * tone.hz * t + tone.hz);
        }
        samples[i] = static_cast<std::int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0)));
    }
    return samples;
}

// Key 5 (770 and 1336 Hz) at -20 dBFS per tone, the row tone from `rowFrom`, the column tone from
// `columnFrom`, both until `to`; under them, all along, two steady lines below the key tones that
// leave about 0.65 of the band at the key's tones.
std::vector<std::int16_t> KeyOverLines(std::int32_t rate, double rowFrom, double columnFrom, double to) {
    return Render(rate, {{770.0, -20.0, rowFrom, to},
                         {1336.0, -20.0, columnFrom, to},
                         {500.0, -22.3, 0.0, 1.0},
                         {600.0, -22.3, 0.0, 1.0}});
}

// Key 5 at -20 dBFS per tone from `from` to `to`, without lines under it, silent over each of
// `gaps` (seconds from `from`), as a lossy channel drops the packets of a press.
std::vector<std::int16_t> KeyWithDropouts(std::int32_t rate, double from, double to,
                                          const std::vector<std::pair<double, double>>& gaps) {
    std::vector<Tone> tones;
    for (const double hz : {770.0, 1336.0}) {
        double at = from;
        for (const auto& [gapFrom, gapTo] : gaps) {
            tones.push_back({hz, -20.0, at, from + gapFrom});
            at = from + gapTo;
        }
        tones.push_back({hz, -20.0, at, to});
    }
    return Render(rate, tones);
}

// The verified detector over mono `samples` at `rate`, in blocks of 160 frames.
dtmf_test::DetectorRun RunVerified(std::int32_t rate, const std::vector<std::int16_t>& samples) {
    dtmf::DetectorSettings settings;
    settings.rate = rate;
    settings.channels = 1;
    return dtmf_test::RunDetector(settings, samples, 160);
}

// The first press at its true times, within 5 ms at each end.
void CheckFirstPressAt(const dtmf_test::DetectorRun& run, double from, double to) {
    CHECK(std::fabs(run.presses[0].startSeconds - from) < 0.005);
    CHECK(std::fabs(run.presses[0].endSeconds - to) < 0.005);
}

}  // namespace

TEST_CASE(
    "a key with 0.6 to 0.7 of the band at its tones is found when it lasts as keys do, tones together") {
    struct Case {
        const char* what;
        double rowFrom;
        double columnFrom;
        double to;
        const char* keys;
    };
    const Case cases[] = {
        {"80 ms, both tones together", 0.3, 0.3, 0.38, "5"},
        {"50 ms, as long as a syllable", 0.3, 0.3, 0.35, ""},
        {"the row tone for 120 ms, the column tone joining it 25 ms late, as a second note does", 0.3, 0.325,
         0.42, ""},
    };
    for (const std::int32_t rate : {8000, 44100}) {
        for (const Case& c : cases) {
            CAPTURE(rate);
            CAPTURE(c.what);
            const dtmf_test::DetectorRun run =
                RunVerified(rate, KeyOverLines(rate, c.rowFrom, c.columnFrom, c.to));
            REQUIRE(run.status == dtmf::DetectorStatus::Ok);
            REQUIRE(dtmf_test::KeysOf(run.presses) == c.keys);
            if (!run.presses.empty()) {
                // Below the share a clean key must hold, and at its true times.
                CHECK(run.presses[0].confidence > 0.6f);
                CHECK(run.presses[0].confidence < 0.7f);
                CheckFirstPressAt(run, c.rowFrom, c.to);
            }
        }
    }
}

TEST_CASE("a key that dropouts cut into pieces too short to check alone is checked over its whole span") {
    // Two 12 ms dropouts leave pieces of 20, 20 and 26 ms of a 90 ms press.
    const std::vector<std::pair<double, double>> gaps = {{0.02, 0.032}, {0.052, 0.064}};
    for (const std::int32_t rate : {8000, 44100}) {
        CAPTURE(rate);
        const dtmf_test::DetectorRun run = RunVerified(rate, KeyWithDropouts(rate, 0.3, 0.39, gaps));
        REQUIRE(run.status == dtmf::DetectorStatus::Ok);
        REQUIRE(dtmf_test::KeysOf(run.presses) == "5");
        CheckFirstPressAt(run, 0.3, 0.39);
    }
}

TEST_CASE("a key with a third line for part of it is found where its tones stand alone for a while") {
    // Key 8 (852 and 1336 Hz) for 80 ms, at -20 dBFS per tone, with a line at 1052 Hz between them as
    // strong as they are, as a low-rate codec leaves one for some of its frames.
    struct Case {
        const char* what;
        double lineTo;
        const char* keys;
    };
    const Case cases[] = {
        {"the line over the first 50 ms, the tones alone for the last 30", 0.35, "8"},
        {"the line all along, as a chord's third note", 0.38, ""},
    };
    for (const std::int32_t rate : {8000, 44100}) {
        for (const Case& c : cases) {
            CAPTURE(rate);
            CAPTURE(c.what);
            const dtmf_test::DetectorRun run =
                RunVerified(rate, Render(rate, {{852.0, -20.0, 0.3, 0.38},
                                                {1336.0, -20.0, 0.3, 0.38},
                                                {1052.0, -20.0, 0.3, c.lineTo}}));
            REQUIRE(run.status == dtmf::DetectorStatus::Ok);
            REQUIRE(dtmf_test::KeysOf(run.presses) == c.keys);
            if (!run.presses.empty()) CheckFirstPressAt(run, 0.3, 0.38);
        }
    }
}

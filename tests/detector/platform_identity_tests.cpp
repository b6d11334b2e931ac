// The detector gives the same presses, to the bit, on every platform it is built for: one fixed
// signal through both modes and the redactor, against what the x86-64 Linux build recorded. The
// signal is made from integer and basic IEEE arithmetic only, so that the platform's library
// cannot change the input; what differs here comes from the detector or the library it calls.
#include <doctest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dtmf/math_constants.h"
#include "dtmf/key_detector.h"
#include "dtmf/keypad.h"
#include "dtmf/redactor.h"
#include "dtmf/symbol.h"
#include "bit_hash.h"
#include "run_detector.h"
#include "dtmf/vector_width.h"

namespace {

using dtmf::kPi;
constexpr double kTurn = 4294967296.0;  // phase units per cycle

// sin(2 pi phase / 2^32) by a Taylor series on [-pi/2, pi/2]: within 1e-11 of the true value.
double Sine(std::uint32_t phase) {
    const std::int64_t centred =
        phase < 0x80000000u ? std::int64_t{phase} : std::int64_t{phase} - (std::int64_t{1} << 32);
    double x = 2.0 * kPi * (static_cast<double>(centred) / kTurn);
    if (x > kPi / 2.0) x = kPi - x;
    if (x < -kPi / 2.0) x = -kPi - x;
    const double x2 = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n <= 9; ++n) {
        term *= -x2 / static_cast<double>((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

std::uint32_t PhaseStep(double hz, std::int32_t rate) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::llround(hz / rate * kTurn)));
}

// One stretch of the signal: up to three tones (0 Hz: none) with integer peaks, then silence.
struct Stretch {
    double hz[3];
    std::int32_t peak[3];
    std::int32_t toneMs;
    std::int32_t pauseMs;
};

Stretch Key(char key, std::int32_t rowPeak, std::int32_t columnPeak, std::int32_t toneMs,
            std::int32_t pauseMs, double factor = 1.0) {
    dtmf::KeyTones tones{};
    REQUIRE(dtmf::NominalTones(dtmf::CharToSymbol(key), tones));
    return Stretch{
        {tones.rowHz * factor, tones.columnHz * factor, 0.0}, {rowPeak, columnPeak, 0}, toneMs, pauseMs};
}

// Keys the detector must find (loud, quiet enough to need the gain stage, 40 ms tones and
// pauses, twist both ways, offsets, a long hold), what it must reject (a 20 ms tone, a 3.5 %
// offset, a single tone) and a chord, all over a little noise.
std::vector<Stretch> Script() {
    std::vector<Stretch> script;
    for (const char key : std::string("159")) script.push_back(Key(key, 10000, 10000, 60, 60));
    script.push_back(Key('D', 10000, 10000, 60, 400));
    for (const char key : std::string("2580")) script.push_back(Key(key, 450, 450, 50, 50));
    for (const char key : std::string("*#*#")) script.push_back(Key(key, 5000, 5000, 40, 40));
    script.push_back(Key('3', 4000, 6340, 80, 80));  // column 4 dB above the row
    script.push_back(Key('6', 8000, 3185, 80, 80));  // column 8 dB below
    script.push_back(Key('9', 6000, 6000, 80, 80, 1.015));
    script.push_back(Key('A', 6000, 6000, 80, 80, 0.985));
    script.push_back(Key('B', 6000, 6000, 1000, 100));
    script.push_back(Key('7', 6000, 6000, 20, 100));
    script.push_back(Key('C', 6000, 6000, 100, 100, 1.035));
    script.push_back(Stretch{{770.0, 0.0, 0.0}, {8000, 0, 0}, 200, 100});
    script.push_back(Stretch{{440.0, 554.37, 659.26}, {6000, 5000, 4000}, 300, 100});
    return script;
}

struct Signal {
    std::vector<std::int16_t> samples;  // interleaved
    std::int32_t rate;
    std::int32_t channels;
};

// The script at `rate`; a second channel carries the tones at three quarters and its own noise.
Signal MakeSignal(std::int32_t rate, std::int32_t channels) {
    Signal signal{{}, rate, channels};
    std::uint32_t noiseState[2] = {12345u, 67890u};
    const auto noise = [&](int channel) {
        std::int32_t sum = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint32_t& s = noiseState[channel];
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            sum += static_cast<std::int32_t>(s >> 24) - 128;  // peak about 100 in all
        }
        return sum / 5;
    };
    const auto frames = [rate](std::int32_t ms) { return std::int64_t{rate} * ms / 1000; };
    const auto emit = [&](double value) {
        for (int c = 0; c < channels; ++c) {
            const double scaled = c == 0 ? value : value * 0.75;
            signal.samples.push_back(static_cast<std::int16_t>(std::lround(scaled) + noise(c)));
        }
    };
    for (std::int64_t n = 0; n < frames(150); ++n) emit(0.0);
    for (const Stretch& s : Script()) {
        std::uint32_t phase[3] = {0, 0, 0};
        std::uint32_t step[3];
        for (int t = 0; t < 3; ++t) step[t] = PhaseStep(s.hz[t], rate);
        for (std::int64_t n = 0; n < frames(s.toneMs); ++n) {
            double value = 0.0;
            for (int t = 0; t < 3; ++t) {
                value += s.peak[t] * Sine(phase[t]);
                phase[t] += step[t];
            }
            emit(value);
        }
        for (std::int64_t n = 0; n < frames(s.pauseMs); ++n) emit(0.0);
    }
    return signal;
}

using dtmf::test::Fnv1a;

// Keys and frames readably, so that a difference shows which press moved.
std::string Describe(const std::vector<dtmf::KeyPress>& presses) {
    std::string text;
    for (const auto& p : presses) {
        text += std::string(1, p.key) + " " + std::to_string(p.startFrame) + "-" +
                std::to_string(p.endFrame) + "; ";
    }
    return text;
}

// Every field, every bit.
std::uint64_t HashOf(const std::vector<dtmf::KeyPress>& presses) {
    Fnv1a h;
    for (const auto& p : presses) {
        h.Add(p.code);
        h.Add(p.key);
        h.Add(p.startFrame);
        h.Add(p.endFrame);
        h.Add(p.startSeconds);
        h.Add(p.endSeconds);
        h.Add(p.rowLevelDb);
        h.Add(p.columnLevelDb);
        h.Add(p.confidence);
        h.Add(p.channel);
        h.Add(p.channelMask);
    }
    return h.hash;
}

// Runs check() once for every vector width this machine offers, the widest restored after: the
// detector's vector paths must give the bits of its plain ones.
template <typename Check>
void ForEachVectorWidth(Check check) {
    using dtmf::detail::VectorWidth;
    struct Restore {
        ~Restore() { dtmf::detail::SetVectorWidth(dtmf::detail::WidestVectorWidth()); }
    } restore;
    for (const VectorWidth width : {VectorWidth::Baseline, VectorWidth::Avx2}) {
        if (width == VectorWidth::Avx2 && dtmf::detail::WidestVectorWidth() != width) continue;
        CAPTURE(static_cast<int>(width));
        dtmf::detail::SetVectorWidth(width);
        check();
    }
}

}  // namespace

// Recorded on x86-64 Linux. A changed hash with unchanged frames means a level, a time in
// seconds or a confidence moved in its last bits; a changed press list means a decision moved.
TEST_CASE("the fixed signal gives the recorded presses in both modes, at every vector width") {
    struct Case {
        const char* what;
        std::int32_t rate;
        std::int32_t channels;
        dtmf::DetectorMode mode;
        std::int32_t quality;
        std::int32_t blockMs;
        const char* presses;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {"verified, 8000 Hz mono", 8000, 1, dtmf::DetectorMode::Verified, 0, 100,
         "1 1202-1678; 5 2161-2639; 9 3119-3600; D 4082-4561; 2 7765-8156; 5 8561-8957; 8 9359-9761; "
         "0 10166-10556; * 10965-11275; # 11604-11919; * 12245-12555; # 12884-13199; 3 13525-14160; "
         "6 14801-15435; 9 16077-16717; A 17359-18001; B 18640-26641; ",
         8155231736943134117ull},
        {"verified, 44100 Hz stereo", 44100, 2, dtmf::DetectorMode::Verified, 0, 100,
         "1 6629-9246; 5 11913-14547; 9 17193-19841; D 22504-25147; 2 42807-44959; 5 47195-49372; "
         "8 51603-53806; 0 56040-58195; * 60444-62161; # 63967-65716; * 67499-69217; # 71023-72772; "
         "3 74524-78061; 6 81592-85083; 9 88626-92160; A 95694-99237; B 102757-146854; ",
         17466454879329905446ull},
        {"literal, Quality 1, 100 ms blocks", 8000, 1, dtmf::DetectorMode::Literal, 1, 100,
         "1 1115-1672; 9 3158-3529; D 4087-4644; # 11517-11889; * 12260-12632; # 12817-13189; "
         "3 13560-14118; 6 14861-15232; 9 16161-16718; B 18576-20805; B 20805-26378; ",
         6144620255174226501ull},
        {"literal, Quality 4, 1 s blocks", 8000, 1, dtmf::DetectorMode::Literal, 4, 1000,
         "1 1196-1683; 5 2148-2635; 9 3123-3611; D 4075-4563; * 10971-11273; # 11598-11923; "
         "* 12249-12550; # 12875-13201; 3 13526-14176; 6 14803-15453; 9 16080-16707; B 18634-24067; "
         "B 23928-26645; ",
         6512613004897262701ull},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        const Signal signal = MakeSignal(c.rate, c.channels);
        dtmf::DetectorSettings settings;
        settings.rate = c.rate;
        settings.channels = c.channels;
        settings.mode = c.mode;
        settings.quality = c.quality;
        const auto block = static_cast<std::size_t>(c.rate / 1000 * c.blockMs * c.channels);
        ForEachVectorWidth([&] {
            const dtmf_test::DetectorRun run = dtmf_test::RunDetector(settings, signal.samples, block);
            REQUIRE(run.status == dtmf::DetectorStatus::Ok);
            CHECK(Describe(run.presses) == c.presses);
            CHECK(HashOf(run.presses) == c.hash);
        });
    }
}

TEST_CASE("the fixed signal is redacted as recorded, noise and marker tone included, at every vector width") {
    struct Case {
        dtmf::RedactionFill fill;
        std::uint64_t outputHash;
    };
    const Case cases[] = {
        {dtmf::RedactionFill::Tone, 9342771050022550479ull},
        {dtmf::RedactionFill::Noise, 6479110228696946730ull},
    };
    const Signal signal = MakeSignal(8000, 1);
    for (const Case& c : cases) {
        CAPTURE(static_cast<int>(c.fill));
        ForEachVectorWidth([&] {
            dtmf::RedactorSettings settings;
            settings.fill = c.fill;
            dtmf::Redactor<std::int16_t> redactor(settings);
            std::vector<std::int16_t> out;
            std::vector<dtmf::RedactedSpan> spans;
            for (std::size_t at = 0; at < signal.samples.size(); at += 800) {
                const std::size_t count = std::min<std::size_t>(800, signal.samples.size() - at);
                REQUIRE(redactor.Push(signal.samples.data() + at, count, out, spans) ==
                        dtmf::RedactorStatus::Ok);
            }
            REQUIRE(redactor.Finish(out, spans) == dtmf::RedactorStatus::Ok);
            std::string text;
            for (const auto& s : spans) {
                text += s.keys + " " + std::to_string(s.startFrame) + "-" + std::to_string(s.endFrame) + "; ";
            }
            // Redaction takes the 20 ms key (7) and the one 3.5 % off nominal (C) that decoding rejects.
            CHECK(text ==
                  "1 962-1918; 59 1921-3840; D 3842-4801; 2580*#*#3 7525-14400; 6 14561-15675; "
                  "9 15837-16957; A 17119-18241; B 18400-26881; 7 27205-27843; C 28145-29450; ");
            Fnv1a h;
            for (const std::int16_t v : out) h.Add(v);
            CHECK(h.hash == c.outputHash);
        });
    }
}

/*
 * Binds a function that turns a string of keys into 16-bit samples in a NumPy array. The arguments
 * pass through the checks first, so the synthesiser sees only keys and settings already known to
 * be in range. It then renders one mono signal of doubles, which is converted sample by sample and
 * repeated across the channels. Synthesis and conversion run without the interpreter lock; the
 * array is created between them with the lock held.
 */
#include "generate_binding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dtmf/detector_limits.h"
#include "dtmf/keypad.h"
#include "dtmf/symbol.h"
#include "range_check.h"
#include "decoding/tone_synth.h"

namespace py = pybind11;

namespace dtmf_python {
namespace {

// The last entry of the column table is taken as the highest tone, so the table must stay in
// ascending order for the rate check to hold.
constexpr double kHighestColumnHz = dtmf::kNominalColumnHz.back();
// A tone needs more than two samples per cycle, or it would alias to a lower frequency.
constexpr double kMinSamplesPerCycle = 2.0;
constexpr double kMsPerSecond = 1000.0;
constexpr double kPercent = 100.0;
// 16-bit PCM as libsndfile writes it from doubles with clipping on (through a clipped 32-bit
// integer whose top half is kept), so that the array holds the samples of the file
// `dtmf2 generate` writes.
constexpr double kInt32Scale = 2147483648.0;
constexpr double kInt32Max = 2147483647.0;
constexpr int kInt32ToInt16Shift = 16;

// For example, 0.5 scales to 1073741824, whose top half is 16384. 1.0 scales to 2147483648, one
// beyond the 32-bit range, so it takes the first branch and gives 32767; -1.0 gives -32768.
// Clipping before lrint keeps the narrowing cast within range.
std::int16_t ToPcm16(double sample) {
    const double scaled = sample * kInt32Scale;
    std::int32_t wide = 0;
    if (scaled >= kInt32Max) {
        wide = INT32_MAX;
    } else if (scaled <= -kInt32Scale) {
        wide = INT32_MIN;
    } else {
        wide = static_cast<std::int32_t>(std::lrint(scaled));
    }
    // An arithmetic shift, as libsndfile's: rounds towards minus infinity.
    return static_cast<std::int16_t>(wide >> kInt32ToInt16Shift);
}

py::array_t<std::int16_t> Generate(const std::string& keys, std::int32_t rate, std::int32_t channels,
                                   double toneMs, double pauseMs, double levelDbfs, double twistDb,
                                   double offsetPercent, const std::optional<double>& snrDb,
                                   std::uint32_t seed) {
    if (keys.empty()) throw py::value_error("keys must not be empty");
    // Letters in lower case pass too if CharToSymbol knows them; the message names the first
    // character that is not a key.
    for (const char c : keys) {
        if (dtmf::CharToSymbol(c) == dtmf::kNoSymbol) {
            throw py::value_error(std::string("'") + c + "' in keys is not a key (0-9 * # A-D)");
        }
    }
    // The ranges `dtmf2 generate` accepts.
    CheckRange("rate", rate, std::int64_t{dtmf::kMinInputRate}, std::int64_t{dtmf::kMaxInputRate});
    CheckRange("channels", channels, std::int64_t{1}, dtmf2::kMaxGenerateChannels);
    CheckRange("tone_ms", toneMs, 0.0, dtmf2::kMaxToneMs);
    CheckRange("pause_ms", pauseMs, 0.0, dtmf2::kMaxToneMs);
    CheckRange("level_dbfs", levelDbfs, dtmf2::kMinLevelDbfs, 0.0);
    CheckRange("twist_db", twistDb, -dtmf2::kMaxTwistDb, dtmf2::kMaxTwistDb);
    CheckRange("offset_percent", offsetPercent, -dtmf2::kMaxOffsetPercent, dtmf2::kMaxOffsetPercent);
    if (snrDb) CheckRange("snr_db", *snrDb, dtmf2::kMinSnrDb, dtmf2::kMaxSnrDb);
    // The offset moves the limit: a 1633 Hz column with no offset needs a rate above 3266, and at
    // +2 percent above about 3331. A rate of exactly twice the tone is refused as well.
    const double highest = kHighestColumnHz * (1.0 + offsetPercent / kPercent);
    if (highest * kMinSamplesPerCycle >= rate) {
        throw py::value_error("rate " + std::to_string(rate) + " cannot carry the " +
                              std::to_string(static_cast<int>(highest)) + " Hz column tone");
    }

    dtmf2::ToneSettings tones;
    tones.rate = rate;
    tones.toneSeconds = toneMs / kMsPerSecond;
    tones.pauseSeconds = pauseMs / kMsPerSecond;
    tones.levelDbfs = levelDbfs;
    tones.twistDb = twistDb;
    tones.offsetPercent = offsetPercent;
    // Noise is switched by addNoise alone, so the 0.0 put in snrDb when none was asked for is only
    // a filler and not a ratio of 0 dB.
    tones.addNoise = snrDb.has_value();
    tones.snrDb = snrDb.value_or(0.0);
    tones.seed = seed;

    std::vector<double> mono;
    {
        // Only C++ values are touched in this scope, so other Python threads may run during a long
        // synthesis.
        const py::gil_scoped_release released;
        mono = dtmf2::SynthesizeKeys(keys, tones);
    }
    const auto frames = static_cast<py::ssize_t>(mono.size());
    py::array_t<std::int16_t> samples =
        channels == 1 ? py::array_t<std::int16_t>(frames)
                      : py::array_t<std::int16_t>({frames, static_cast<py::ssize_t>(channels)});
    // The pointer is fetched while the lock is still held, because mutable_data looks at the array
    // object; the loop below needs only raw memory.
    std::int16_t* out = samples.mutable_data();
    {
        const py::gil_scoped_release released;
        for (const double value : mono) {
            const std::int16_t sample = ToPcm16(value);
            // Writing the sample once per channel before moving on gives the row by row layout of
            // a frames x channels array. Mono samples 5, 7 on two channels become 5, 5, 7, 7.
            for (std::int32_t c = 0; c < channels; ++c) *out++ = sample;
        }
    }
    return samples;
}

}  // namespace

// Everything after keys is keyword-only, so settings can be added or reordered without changing
// the meaning of existing calls.
void BindGenerate(py::module_& module) {
    module.def("generate", &Generate, py::arg("keys"), py::kw_only(), py::arg("rate") = 8000,
               py::arg("channels") = 1, py::arg("tone_ms") = 100.0, py::arg("pause_ms") = 100.0,
               py::arg("level_dbfs") = -10.0, py::arg("twist_db") = 0.0, py::arg("offset_percent") = 0.0,
               py::arg("snr_db") = py::none(), py::arg("seed") = 1,
               R"doc(Synthesise keys as DTMF tones, as `dtmf2 generate` writes them to a 16-bit file.

A pause, then each key followed by a pause, at the nominal frequencies. Returns a NumPy int16
array: 1-D for one channel, frames x channels otherwise (every channel the same).

keys            -- the keys to press: 0-9 * # A-D (a-d accepted).
rate            -- sample rate in Hz; must carry the highest column tone.
tone_ms         -- length of each tone (--tone).
pause_ms        -- length of each pause (--pause).
level_dbfs      -- peak level of the row tone (--level).
twist_db        -- column tone level minus row tone level (--twist).
offset_percent  -- frequency offset of both tones (--offset).
snr_db          -- add white noise this far below the tones (--snr); None: no noise.
seed            -- seed of the noise (--seed).

Raises ValueError for keys or settings out of range.)doc");
}

}  // namespace dtmf_python

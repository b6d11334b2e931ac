/*
 * Measures how fast a KeyDetector takes in a generated key sequence, for two stream formats in
 * both detector modes. Registration makes one recording per format and shares it between the
 * modes; the work itself starts only when the library runs the registered functions. Each
 * benchmark first counts the presses of one complete untimed pass, then times single Push calls on
 * a detector that lives through the whole run, going back to the start of the recording when it
 * ends. Both passes push full blocks, so a recording's length must be a whole multiple of its
 * block size.
 */
#include "key_detector_bench.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "dtmf/key_detector.h"
#include "recording.h"

namespace dtmf_bench {
namespace {

constexpr double kRecordingSeconds = 8.0;

// blockElements counts values over all channels, not frames: 8820 elements of stereo are 4410
// frames, which is 100 ms at 44100 Hz.
struct DetectorCase {
    RecordingFormat format;
    std::int32_t blockElements;
};

// 100 ms blocks of telephone audio (the speed target's case) and of CD-rate stereo.
constexpr std::array<DetectorCase, 2> kDetectorCases = {{
    {{8000, 1}, 800},
    {{44100, 2}, 8820},
}};
constexpr std::array<dtmf::DetectorMode, 2> kDetectorModes = {dtmf::DetectorMode::Verified,
                                                              dtmf::DetectorMode::Literal};

using Recording = std::vector<std::int16_t>;

// Used for both the untimed count and the timed run, so the two detectors are set up alike.
dtmf::DetectorSettings SettingsFor(DetectorCase stream, dtmf::DetectorMode mode) {
    dtmf::DetectorSettings settings;
    settings.rate = stream.format.rate;
    settings.channels = stream.format.channels;
    settings.mode = mode;
    return settings;
}

// Presses reported for one pass over the recording, counted untimed: in verified mode they are
// every key of the recording.
std::int64_t PressesInOnePass(const Recording& recording, DetectorCase stream, dtmf::DetectorMode mode) {
    dtmf::KeyDetector detector(SettingsFor(stream, mode));
    std::vector<dtmf::KeyPress> presses;
    for (std::size_t offset = 0; offset < recording.size();
         offset += static_cast<std::size_t>(stream.blockElements)) {
        detector.Push(recording.data() + offset, static_cast<std::size_t>(stream.blockElements), presses);
    }
    // The count is taken after Finish, which can still add presses once the last block is in.
    detector.Finish(presses);
    return static_cast<std::int64_t>(presses.size());
}

// One iteration is one block. The detector is not restarted when the recording wraps, so it sees
// one unbroken stream and its construction stays outside the timing.
void StreamThroughDetector(benchmark::State& state, const Recording& recording, DetectorCase stream,
                           dtmf::DetectorMode mode, std::int64_t pressesPerPass) {
    dtmf::KeyDetector detector(SettingsFor(stream, mode));
    std::vector<dtmf::KeyPress> presses;
    const auto block = static_cast<std::size_t>(stream.blockElements);
    std::size_t offset = 0;
    std::int64_t elements = 0;
    for (auto _ : state) {
        // The equality test relies on offset landing exactly on the end, which holds only for a
        // whole number of blocks.
        if (offset == recording.size()) offset = 0;
        benchmark::DoNotOptimize(detector.Push(recording.data() + offset, block, presses));
        // Keeps the vector from growing with the iteration count; the reported figure comes from
        // pressesPerPass instead.
        presses.clear();
        offset += block;
        elements += stream.blockElements;
    }
    // For example, 1000 iterations of 8820 elements at 44100 Hz stereo make 8820000 / 88200 = 100
    // s of audio.
    const double audioSeconds =
        static_cast<double>(elements) / (static_cast<double>(stream.format.rate) * stream.format.channels);
    // Seconds of audio per second of CPU.
    state.counters["rtf"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.counters["presses/pass"] = static_cast<double>(pressesPerPass);
}

std::string BenchmarkName(DetectorCase stream, dtmf::DetectorMode mode) {
    return std::string("KeyDetector/keys/") + std::to_string(stream.format.rate) + "Hz_" +
           (stream.format.channels == 1 ? "mono" : "stereo") +
           "/block:" + std::to_string(stream.blockElements) + "/" +
           (mode == dtmf::DetectorMode::Verified ? "Verified" : "Literal");
}

}  // namespace

void RegisterKeyDetectorBenchmarks() {
    for (DetectorCase stream : kDetectorCases) {
        // The lambdas run after this function has returned, so they share ownership of the
        // recording.
        const auto recording = std::make_shared<const Recording>(MakeRecording(
            RecordingKind::KeySequence, stream.format, kRecordingSeconds, stream.blockElements));
        for (dtmf::DetectorMode mode : kDetectorModes) {
            benchmark::RegisterBenchmark(
                BenchmarkName(stream, mode).c_str(),
                [recording, stream, mode,
                 presses = std::make_shared<std::int64_t>(-1)](benchmark::State& state) {
                    // The library may call this function several times while it settles the
                    // iteration count. The shared counter outlasts those calls, and -1 marks it as
                    // not yet counted.
                    if (*presses < 0) *presses = PressesInOnePass(*recording, stream, mode);
                    StreamThroughDetector(state, *recording, stream, mode, *presses);
                })
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

}  // namespace dtmf_bench

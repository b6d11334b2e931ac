#include "push_block_bench.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "dtmf/analysis_format.h"
#include "dtmf/recognizer_core.h"
#include "recording.h"

namespace dtmf_bench {
namespace {

// Long enough that the start of a run, before the first window fills, is a rounding error,
// and as long as three of the longest blocks, so that every block size of a format streams
// the same recording and their figures compare the same work.
constexpr double kRecordingSeconds = 30.0;
constexpr std::int32_t kLongBlocksPerRecording = 3;

struct StreamCase {
    RecordingFormat format;
    std::int32_t blockElements;
};

// 20 ms and 100 ms blocks of narrow-band telephone audio, 100 ms of CD-rate stereo,
// blocks of exactly one window at the analysis rate, and the 10 s blocks in which dtmf2
// pushes files.
constexpr std::array<StreamCase, 6> kStreamCases = {{
    {{8000, 1}, 160},
    {{8000, 1}, 800},
    {{44100, 2}, 8820},
    {{88200, 1}, 4096},
    {{8000, 1}, 80000},
    {{44100, 2}, 882000},
}};

double RecordingSeconds(StreamCase stream) noexcept {
    const double blockSeconds = static_cast<double>(stream.blockElements) /
                                (static_cast<double>(stream.format.rate) * stream.format.channels);
    return std::max(kRecordingSeconds, kLongBlocksPerRecording * blockSeconds);
}
constexpr std::array<std::int32_t, 2> kQualities = {1, 4};
constexpr std::array<dtmf::AnalysisMode, 2> kModes = {dtmf::AnalysisMode::Fast,
                                                      dtmf::AnalysisMode::StepByStep};
constexpr std::array<RecordingKind, 2> kRecordings = {RecordingKind::KeySequence,
                                                      RecordingKind::ContinuousTones};

using dtmf::WindowStep;

// How many windows a call analysed: every window whose start lies on the step grid and
// whose samples were all pending once the block was appended.
std::int64_t WindowsAnalysed(std::int32_t pendingBefore, std::int64_t appended, std::int32_t step) noexcept {
    const std::int64_t pending = pendingBefore + appended;
    return pending < dtmf::kWindowLength ? 0 : (pending - dtmf::kWindowLength) / step + 1;
}

using Recording = std::vector<std::int16_t>;

void StartRecogniser(dtmf::RecognizerCore& core, StreamCase stream, std::int32_t quality) {
    core.SetFormatArray(stream.format.rate, stream.format.channels);
    core.SetQuality(quality);
    core.StartRecognize();
}

// Keys reported for one pass over the recording, start to stop: the same figure in both
// modes shows that the timed work is the same recognition.
std::int64_t KeysInOnePass(const Recording& recording, StreamCase stream, std::int32_t quality,
                           dtmf::AnalysisMode mode) {
    dtmf::RecognizerCore core(mode);
    std::int64_t keys = 0;
    core.OnRecognize = [&keys](dtmf::SymbolCode) { ++keys; };
    StartRecogniser(core, stream, quality);
    for (std::size_t offset = 0; offset < recording.size();
         offset += static_cast<std::size_t>(stream.blockElements)) {
        core.PushBlock(recording.data() + offset, stream.blockElements);
    }
    core.StopRecognize();
    return keys;
}

void StreamRecording(benchmark::State& state, const Recording& recording, StreamCase stream,
                     std::int32_t quality, dtmf::AnalysisMode mode, std::int64_t keysPerPass) {
    dtmf::RecognizerCore core(mode);
    StartRecogniser(core, stream, quality);

    const std::int32_t step = WindowStep(quality);
    const std::size_t block = static_cast<std::size_t>(stream.blockElements);
    std::size_t offset = 0;
    std::int64_t windows = 0;
    std::int64_t elements = 0;
    for (auto _ : state) {
        if (offset == recording.size()) {
            offset = 0;
        }
        const std::int32_t pendingBefore = core.PendingCount();
        const std::int64_t lengthBefore = core.StreamLength();
        benchmark::DoNotOptimize(core.PushBlock(recording.data() + offset, stream.blockElements));
        windows += WindowsAnalysed(pendingBefore, core.StreamLength() - lengthBefore, step);
        offset += block;
        elements += stream.blockElements;
    }

    const double audioSeconds =
        static_cast<double>(elements) / (static_cast<double>(stream.format.rate) * stream.format.channels);
    state.counters["windows/s"] =
        benchmark::Counter(static_cast<double>(windows), benchmark::Counter::kIsRate);
    state.counters["time/window"] = benchmark::Counter(
        static_cast<double>(windows), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of audio per second of CPU.
    state.counters["rtf"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.counters["keys/pass"] = static_cast<double>(keysPerPass);
}

const char* RecordingName(RecordingKind kind) {
    return kind == RecordingKind::KeySequence ? "keys" : "tones";
}

const char* ModeName(dtmf::AnalysisMode mode) {
    return mode == dtmf::AnalysisMode::Fast ? "Fast" : "StepByStep";
}

std::string BenchmarkName(RecordingKind kind, StreamCase stream, std::int32_t quality,
                          dtmf::AnalysisMode mode) {
    return std::string("PushBlock/") + RecordingName(kind) + "/" + std::to_string(stream.format.rate) +
           "Hz_" + (stream.format.channels == 1 ? "mono" : "stereo") +
           "/block:" + std::to_string(stream.blockElements) + "/Q" + std::to_string(quality) + "/" +
           ModeName(mode);
}

}  // namespace

void RegisterPushBlockBenchmarks() {
    for (RecordingKind kind : kRecordings) {
        for (StreamCase stream : kStreamCases) {
            // Made once and shared by the benchmarks of every Quality and mode.
            const auto recording = std::make_shared<const Recording>(
                MakeRecording(kind, stream.format, RecordingSeconds(stream), stream.blockElements));
            for (std::int32_t quality : kQualities) {
                for (dtmf::AnalysisMode mode : kModes) {
                    benchmark::RegisterBenchmark(
                        BenchmarkName(kind, stream, quality, mode).c_str(),
                        [recording, stream, quality, mode,
                         keys = std::make_shared<std::int64_t>(-1)](benchmark::State& state) {
                            // Counted once, untimed, before the first timed run.
                            if (*keys < 0) {
                                *keys = KeysInOnePass(*recording, stream, quality, mode);
                            }
                            StreamRecording(state, *recording, stream, quality, mode, *keys);
                        })
                        ->Unit(benchmark::kMicrosecond);
                }
            }
        }
    }
}

}  // namespace dtmf_bench

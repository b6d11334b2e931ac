// The embedders' dtmf::Recognizer beside the RecognizerCore it wraps, on one recording: the
// price of the indirection the COM object and the key detector now go through.
//   taskset -c N build/<dir>/bench/recognizer_api_bench --benchmark_min_time=0.5
#include <cstddef>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "dtmf/recognizer.h"
#include "dtmf/recognizer_core.h"
#include "recording.h"

namespace {

// 100 ms blocks of narrow-band telephone audio, as a live client pushes them.
constexpr dtmf_bench::RecordingFormat kFormat{8000, 1};
constexpr std::int32_t kBlockElements = 800;
constexpr double kRecordingSeconds = 8.0;

const std::vector<std::int16_t>& Recording() {
    static const std::vector<std::int16_t> recording = dtmf_bench::MakeRecording(
        dtmf_bench::RecordingKind::KeySequence, kFormat, kRecordingSeconds, kBlockElements);
    return recording;
}

// Streams the recording in blocks, one block per iteration; counts the keys the handler got.
template <typename Recogniser>
void Stream(benchmark::State& state, Recogniser& recogniser, const std::int64_t& keys) {
    const std::vector<std::int16_t>& recording = Recording();
    recogniser.SetFormatArray(kFormat.rate, kFormat.channels);
    recogniser.StartRecognize();
    std::size_t offset = 0;
    std::int64_t passes = 0;
    std::int64_t keysInPasses = 0;  // keys reported by the end of the last whole pass
    for (auto _ : state) {
        if (offset == recording.size()) {
            offset = 0;
            ++passes;
            keysInPasses = keys;
        }
        benchmark::DoNotOptimize(recogniser.PushBlock(recording.data() + offset, kBlockElements));
        offset += kBlockElements;
    }
    // The same figure for both shows that the timed work is the same recognition.
    state.counters["keys/pass"] =
        passes > 0 ? static_cast<double>(keysInPasses) / static_cast<double>(passes) : 0.0;
}

void Core(benchmark::State& state) {
    dtmf::RecognizerCore core;
    std::int64_t keys = 0;
    core.OnRecognize = [&keys](dtmf::SymbolCode) { ++keys; };
    Stream(state, core, keys);
}

void Public(benchmark::State& state) {
    dtmf::Recognizer recognizer;
    std::int64_t keys = 0;
    recognizer.SetKeyHandler([&keys](dtmf::SymbolCode, const dtmf::RunSpan&) { ++keys; });
    Stream(state, recognizer, keys);
}

BENCHMARK(Core)->Name("PushBlock/keys/8000Hz_mono/block:800/RecognizerCore")->Unit(benchmark::kMicrosecond);
BENCHMARK(Public)->Name("PushBlock/keys/8000Hz_mono/block:800/Recognizer")->Unit(benchmark::kMicrosecond);

}  // namespace

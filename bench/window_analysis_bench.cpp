// One analysis window through the engine's public per-window functions, in the order
// the recogniser calls them: the cost that every window of a stream pays at least once.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "dtmf/analysis_format.h"
#include "dtmf/decision.h"
#include "dtmf/window_analysis.h"
#include "recording.h"

namespace dtmf_bench {
namespace {

constexpr double kRecordingSeconds = 2.0;
constexpr std::int32_t kWindowStride = dtmf::kWindowLength / 2;

void BM_WindowAnalysisFunctions(benchmark::State& state) {
    const std::vector<std::int16_t> recording = MakeRecording(
        RecordingKind::KeySequence, {dtmf::kAnalysisRate, 1}, kRecordingSeconds, dtmf::kWindowLength);
    std::vector<float> samples(recording.begin(), recording.end());
    std::array<float, dtmf::kWindowLength> window{};

    std::size_t position = 0;
    std::int64_t keyWindows = 0;
    for (auto _ : state) {
        if (position + window.size() > samples.size()) {
            position = 0;
        }
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(position), window.size(), window.begin());
        dtmf::ApplyHannWindow(window.data(), dtmf::kWindowLength);
        dtmf::FastHartleyTransform(window.data(), dtmf::kWindowLength);
        dtmf::LevelSpectrum(window.data(), dtmf::kWindowLength);
        const dtmf::SymbolCode code =
            dtmf::DetectSymbol(window.data(), dtmf::kWindowLength, dtmf::kDefaultThreshold);
        keyWindows += code >= 0 ? 1 : 0;
        position += kWindowStride;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["key_share"] =
        benchmark::Counter(static_cast<double>(keyWindows), benchmark::Counter::kAvgIterations);
}

}  // namespace
}  // namespace dtmf_bench

BENCHMARK(dtmf_bench::BM_WindowAnalysisFunctions)
    ->Name("WindowAnalysis/public_functions")
    ->Unit(benchmark::kMicrosecond);

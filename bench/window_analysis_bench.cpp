// One analysis window through the engine's public per-window functions, in the order
// the recogniser calls them: the cost that every window of a stream pays at least once;
// and the fast path's levels of one window and of two side by side, on windows that all
// hold two tones.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "dtmf/analysis_format.h"
#include "dtmf/decision.h"
#include "dtmf/window_analysis.h"
#include "dtmf/fast_analysis.h"
#include "recording.h"

namespace dtmf_bench {
namespace {

constexpr double kRecordingSeconds = 2.0;
constexpr std::int32_t kWindowStride = dtmf::kWindowLength / 2;

// Each iteration takes one window through all four steps in a single buffer, every step
// overwriting or reading what the one before left there, so their order cannot change.
void BM_WindowAnalysisFunctions(benchmark::State& state) {
    const std::vector<std::int16_t> recording = MakeRecording(
        RecordingKind::KeySequence, {dtmf::kAnalysisRate, 1}, kRecordingSeconds, dtmf::kWindowLength);
    // Converted once, ahead of the loop, to keep the conversion out of the timing.
    std::vector<float> samples(recording.begin(), recording.end());
    std::array<float, dtmf::kWindowLength> window{};

    std::size_t position = 0;
    std::int64_t keyWindows = 0;
    for (auto _ : state) {
        if (position + window.size() > samples.size()) {
            position = 0;
        }
        // The steps work in place, so each window is copied to leave samples intact for the next
        // pass. The copy is part of the measured time.
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(position), window.size(), window.begin());
        dtmf::ApplyHannWindow(window.data(), dtmf::kWindowLength);
        dtmf::FastHartleyTransform(window.data(), dtmf::kWindowLength);
        dtmf::LevelSpectrum(window.data(), dtmf::kWindowLength);
        const dtmf::SymbolCode code =
            dtmf::DetectSymbol(window.data(), dtmf::kWindowLength, dtmf::kDefaultThreshold);
        // A negative code means no key. Counting the others also gives the result a use, so the
        // analysis cannot be optimised away.
        keyWindows += code >= 0 ? 1 : 0;
        position += kWindowStride;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    // The average divides by the iterations: 600 key windows in 1000 iterations show as 0.6.
    state.counters["key_share"] =
        benchmark::Counter(static_cast<double>(keyWindows), benchmark::Counter::kAvgIterations);
}

// Windows one Quality-4 step apart, as the recogniser pairs them.
std::vector<float> ToneSamples() {
    // One channel, so that neighbouring elements are neighbouring moments and a window is a plain
    // run of the vector.
    const std::vector<std::int16_t> recording = MakeRecording(
        RecordingKind::ContinuousTones, {dtmf::kAnalysisRate, 1}, kRecordingSeconds, dtmf::kWindowLength);
    return std::vector<float>(recording.begin(), recording.end());
}

constexpr std::size_t kPairStep = static_cast<std::size_t>(dtmf::WindowStep(4));

void BM_DecidingLevels(benchmark::State& state) {
    const std::vector<float> samples = ToneSamples();
    // Allocated once outside the loop, so no allocation is timed. It has the pair's length here as
    // well, giving both benchmarks the same scratch size.
    std::vector<float> scratch(dtmf::detail::kPairScratchLength);
    dtmf::detail::BinLevels levels{};
    std::size_t position = 0;
    for (auto _ : state) {
        if (position + dtmf::kWindowLength > samples.size()) position = 0;
        dtmf::detail::DecidingLevels(samples.data() + position, scratch.data(), levels);
        // Nothing else reads levels, so without this the compiler could drop the work being
        // measured.
        benchmark::DoNotOptimize(levels);
        position += kPairStep;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_DecidingLevelsOfPair(benchmark::State& state) {
    const std::vector<float> samples = ToneSamples();
    std::vector<float> scratch(dtmf::detail::kPairScratchLength);
    dtmf::detail::BinLevels first{};
    dtmf::detail::BinLevels second{};
    std::size_t position = 0;
    for (auto _ : state) {
        // The second window starts kPairStep later, so the pair needs that much more room than a
        // single window before the end.
        if (position + kPairStep + dtmf::kWindowLength > samples.size()) position = 0;
        const float* window = samples.data() + position;
        dtmf::detail::DecidingLevelsOfPair(window, window + kPairStep, scratch.data(), first, second);
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(second);
        // Moves past both windows: pairs start at steps 0 and 1, then 2 and 3, so no window is
        // analysed twice in one pass.
        position += 2 * kPairStep;
    }
    // Items are windows, so that the two rates compare directly.
    state.SetItemsProcessed(2 * static_cast<std::int64_t>(state.iterations()));
}

}  // namespace
}  // namespace dtmf_bench

BENCHMARK(dtmf_bench::BM_WindowAnalysisFunctions)
    ->Name("WindowAnalysis/public_functions")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(dtmf_bench::BM_DecidingLevels)
    ->Name("WindowAnalysis/deciding_levels")
    ->Unit(benchmark::kMicrosecond);
// The time shown is for a pair, so half of it is what compares with deciding_levels.
BENCHMARK(dtmf_bench::BM_DecidingLevelsOfPair)
    ->Name("WindowAnalysis/deciding_levels_of_pair")
    ->Unit(benchmark::kMicrosecond);

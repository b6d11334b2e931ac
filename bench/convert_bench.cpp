// The conversion to the analysis rate on its own: the largest share of a stream's cost
// at low Quality.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "dtmf/convert_rate.h"
#include "recording.h"

namespace dtmf_bench {
namespace {

struct ConvertCase {
    RecordingFormat format;
    std::int32_t blockElements;
};

// 100 ms and 10 s blocks: the kept grid and the grid walked a piece at a time.
constexpr std::array<ConvertCase, 4> kConvertCases = {{
    {{8000, 1}, 800},
    {{8000, 1}, 80000},
    {{44100, 2}, 8820},
    {{44100, 2}, 882000},
}};

// Takes the values and keeps one of them, so that none of the work can be skipped.
class CountingSink final : public dtmf::ConvertedSink {
public:
    void Take(std::int32_t, const std::int16_t* values, std::int32_t count) noexcept override {
        m_sum += values[count - 1];
        m_count += count;
    }
    std::int64_t Count() const noexcept { return m_count; }

private:
    std::int64_t m_sum = 0;
    std::int64_t m_count = 0;
};

void ConvertBlocks(benchmark::State& state, ConvertCase c, bool stepByStep) {
    const double seconds = static_cast<double>(c.blockElements) / (c.format.rate * c.format.channels);
    const std::vector<std::int16_t> block =
        MakeRecording(RecordingKind::KeySequence, c.format, seconds, c.blockElements);
    dtmf::RateConverter converter;
    CountingSink sink;
    std::vector<std::int16_t> out;
    std::int64_t values = 0;
    for (auto _ : state) {
        if (stepByStep) {
            dtmf::ConvertRateStepByStep(block.data(), c.blockElements, c.format.rate, out);
            values += static_cast<std::int64_t>(out.size());
            benchmark::DoNotOptimize(out.data());
        } else {
            converter.Convert(block.data(), c.blockElements, c.format.rate, sink);
        }
    }
    values += sink.Count();
    state.counters["time/value"] = benchmark::Counter(
        static_cast<double>(values), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rtf"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

void RegisterConvertBenchmarks() {
    for (const ConvertCase c : kConvertCases) {
        for (const bool stepByStep : {false, true}) {
            const std::string name = "Convert/" + std::to_string(c.format.rate) + "Hz_" +
                                     (c.format.channels == 1 ? "mono" : "stereo") +
                                     "/block:" + std::to_string(c.blockElements) + "/" +
                                     (stepByStep ? "StepByStep" : "Fast");
            benchmark::RegisterBenchmark(name.c_str(), [c, stepByStep](benchmark::State& state) {
                ConvertBlocks(state, c, stepByStep);
            })->Unit(benchmark::kMicrosecond);
        }
    }
}

}  // namespace dtmf_bench

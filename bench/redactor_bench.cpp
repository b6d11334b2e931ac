// Throughput of the redactor beside the detector it runs, over the same recording in one run:
// the ratio is the cost of redaction over detection (two detectors, the delay line and the fill).
//   redactor_bench --benchmark_min_time=0.5      (pin it: taskset -c N)
// The rtf counter is seconds of audio per second of CPU time, per core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "dtmf/key_detector.h"
#include "dtmf/redactor.h"
#include "recording.h"

namespace {

constexpr double kRecordingSeconds = 60.0;

struct Case {
    dtmf_bench::RecordingFormat format;
    std::int32_t blockFrames;
};

const std::vector<std::int16_t>& RecordingFor(const Case& c) {
    // One recording per format, made once; the key sequence is what redaction has work on.
    static std::vector<std::int16_t> mono;
    static std::vector<std::int16_t> stereo;
    auto& recording = c.format.channels == 1 ? mono : stereo;
    if (recording.empty()) {
        recording = dtmf_bench::MakeRecording(dtmf_bench::RecordingKind::KeySequence, c.format,
                                              kRecordingSeconds, c.format.rate * c.format.channels);
    }
    return recording;
}

void SetRate(benchmark::State& state, const Case& c, std::size_t elements) {
    const double seconds =
        static_cast<double>(elements) / (static_cast<double>(c.format.rate) * c.format.channels);
    state.counters["rtf"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Detect(benchmark::State& state, Case c) {
    const auto& recording = RecordingFor(c);
    dtmf::DetectorSettings settings;
    settings.rate = c.format.rate;
    settings.channels = c.format.channels;
    const auto block = static_cast<std::size_t>(c.blockFrames * c.format.channels);
    std::vector<dtmf::KeyPress> presses;
    for (auto _ : state) {
        dtmf::KeyDetector detector(settings);
        presses.clear();
        for (std::size_t at = 0; at < recording.size(); at += block) {
            detector.Push(recording.data() + at, std::min(block, recording.size() - at), presses);
        }
        detector.Finish(presses);
        benchmark::DoNotOptimize(presses.data());
    }
    state.counters["keys"] = static_cast<double>(presses.size());
    SetRate(state, c, recording.size());
}

template <typename Sample>
void Redact(benchmark::State& state, Case c) {
    const auto& source = RecordingFor(c);
    // Files go through as 32-bit integers, the way libsndfile hands out every integer format, or
    // as floating point at full scale 1.
    const double scale = std::is_floating_point<Sample>::value ? 1.0 / 32768.0
                         : sizeof(Sample) == 4                 ? 65536.0
                                                               : 1.0;
    std::vector<Sample> recording;
    for (const std::int16_t s : source) recording.push_back(static_cast<Sample>(s * scale));
    dtmf::RedactorSettings settings;
    settings.rate = c.format.rate;
    settings.channels = c.format.channels;
    const auto block = static_cast<std::size_t>(c.blockFrames * c.format.channels);
    std::vector<Sample> out;
    out.reserve(block + 1);
    std::vector<dtmf::RedactedSpan> spans;
    for (auto _ : state) {
        dtmf::Redactor<Sample> redactor(settings);
        spans.clear();
        for (std::size_t at = 0; at < recording.size(); at += block) {
            out.clear();
            redactor.Push(recording.data() + at, std::min(block, recording.size() - at), out, spans);
            benchmark::DoNotOptimize(out.data());
        }
        out.clear();
        redactor.Finish(out, spans);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["spans"] = static_cast<double>(spans.size());
    SetRate(state, c, recording.size());
}

// Files: 4096 frames per read, as dtmf2 redact reads them. Live: 20 ms blocks.
const Case kFile8k{{8000, 1}, 4096};
const Case kLive8k{{8000, 1}, 160};
const Case kFile44kStereo{{44100, 2}, 4096};

void RedactShort(benchmark::State& state, Case c) { Redact<std::int16_t>(state, c); }
void RedactInt(benchmark::State& state, Case c) { Redact<std::int32_t>(state, c); }
void RedactFloat(benchmark::State& state, Case c) { Redact<float>(state, c); }

BENCHMARK_CAPTURE(Detect, file_8000_mono, kFile8k)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RedactShort, file_8000_mono_int16, kFile8k)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RedactInt, file_8000_mono_int32, kFile8k)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RedactShort, live_8000_mono_20ms, kLive8k)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Detect, file_44100_stereo, kFile44kStereo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RedactFloat, file_44100_stereo_float, kFile44kStereo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

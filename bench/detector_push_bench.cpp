// Throughput of KeyDetector::Push over one recording in fixed blocks: the native figure the
// Python module's Detector.push is measured against (bench/python_push_throughput.py).
//   detector_push_bench FILE [BLOCK_ELEMENTS] [--benchmark_...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/audio_input.h"
#include "dtmf/key_detector.h"

namespace {

// The element count covers the values of all channels, so the duration is the size divided by rate
// times channels.
struct Recording {
    std::vector<std::int16_t> elements;
    std::int32_t rate = 0;
    std::int32_t channels = 0;
};

// Loads the whole input into memory before any timing starts, so that reading stays out of the
// figures. A read of 0 elements ends the loop.
Recording ReadWhole(const std::string& path) {
    const auto source = dtmf2::OpenAudioFile(path, 0);
    Recording recording;
    recording.rate = source->Rate();
    recording.channels = source->Channels();
    std::vector<std::int16_t> chunk(1 << 16);
    for (std::size_t count = source->Read(chunk.data(), chunk.size()); count > 0;
         count = source->Read(chunk.data(), chunk.size())) {
        // A read may fill only part of the chunk, so just the first count elements are appended.
        recording.elements.insert(recording.elements.end(), chunk.begin(), chunk.begin() + count);
    }
    return recording;
}

// One pass over the recording per iteration, from a new detector, as Detector.push is timed.
void PushRecording(benchmark::State& state, const Recording& recording, std::size_t block,
                   dtmf::DetectorMode mode) {
    dtmf::DetectorSettings settings;
    settings.rate = recording.rate;
    settings.channels = recording.channels;
    settings.mode = mode;
    std::vector<dtmf::KeyPress> presses;
    std::int64_t keys = 0;
    for (auto _ : state) {
        // Built inside the timed loop, so its construction and the Finish call below count towards
        // each pass.
        dtmf::KeyDetector detector(settings);
        // Clearing keeps the capacity, so later passes seldom pay for growing the vector.
        presses.clear();
        for (std::size_t at = 0; at < recording.elements.size(); at += block) {
            // The last block may be short: 2000 elements in blocks of 800 go in as 800, 800 and
            // 400.
            const std::size_t count = std::min(block, recording.elements.size() - at);
            benchmark::DoNotOptimize(detector.Push(recording.elements.data() + at, count, presses));
        }
        detector.Finish(presses);
        // Overwritten rather than summed, so the counter shows the keys of one pass whatever the
        // iteration count.
        keys = static_cast<std::int64_t>(presses.size());
    }
    const double passSeconds = static_cast<double>(recording.elements.size()) /
                               (static_cast<double>(recording.rate) * recording.channels);
    // Seconds of audio per second of CPU time: 50 passes over 10 s of audio in 5 s give 100.
    state.counters["rtf"] = benchmark::Counter(passSeconds * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
    state.counters["keys/pass"] = static_cast<double>(keys);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the argument check: it takes the benchmark flags it knows out of argv,
    // leaving the file and the optional block size.
    benchmark::Initialize(&argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: detector_push_bench FILE [BLOCK_ELEMENTS] [--benchmark_...]\n");
        return 2;
    }
    // Static storage lets the benchmark lambdas below use it without capturing or copying it.
    static Recording recording;
    try {
        recording = ReadWhole(argv[1]);
    } catch (const dtmf2::InputError& error) {
        std::fprintf(stderr, "detector_push_bench: %s: %s\n", argv[1], error.what());
        return 1;
    }
    // The default is a tenth of a second in whole frames: 44100 Hz stereo gives 4410 * 2 = 8820
    // elements.
    const std::size_t block = argc == 3 ? std::strtoull(argv[2], nullptr, 10)
                                        : static_cast<std::size_t>(recording.rate / 10 * recording.channels);
    for (const auto& [name, mode] : {std::pair{"literal", dtmf::DetectorMode::Literal},
                                     std::pair{"verified", dtmf::DetectorMode::Verified}}) {
        benchmark::RegisterBenchmark(
            (std::string("DetectorPush/") + name + "/block:" + std::to_string(block)).c_str(),
            [block, mode = mode](benchmark::State& state) { PushRecording(state, recording, block, mode); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

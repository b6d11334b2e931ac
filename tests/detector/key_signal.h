// Test signals for the detector: keys and pauses of chosen lengths, with the truth of every press.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dtmf_test {

struct TruePress {
    char key;
    std::int64_t startFrame;
    std::int64_t endFrame;
};

struct KeySignal {
    std::vector<std::int16_t> samples;  // interleaved, every channel the same
    std::vector<TruePress> presses;
};

struct SignalShape {
    std::int32_t rate = 8000;
    std::int32_t channels = 1;
    double toneLevelDbfs = -10.0;  // peak of each tone
    double twistDb = 0.0;          // column tone over row tone
    double offsetPercent = 0.0;
    double noiseDbfs = -200.0;  // RMS of white noise over the whole signal
    std::uint32_t seed = 1;
};

// `keys` are played one after the other, each for its `toneMs[i]` and followed by `pauseMs[i]`
// (the last entry repeats when a list is shorter), after a lead-in pause.
KeySignal MakeKeySignal(const std::string& keys, const std::vector<double>& toneMs,
                        const std::vector<double>& pauseMs, const SignalShape& shape,
                        double leadInMs = 100.0);

}  // namespace dtmf_test

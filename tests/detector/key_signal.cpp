/*
 * Builds the keys and pauses as one mono signal in double precision, noting where each press
 * starts and ends. Noise, limiting and rounding follow in a second pass, which also copies each
 * value to every channel. Press positions therefore count frames, whatever the number of channels.
 */
#include "dtmf/math_constants.h"
#include "key_signal.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "dtmf/keypad.h"
#include "dtmf/symbol.h"

namespace dtmf_test {
namespace {

using dtmf::kPi;

// An empty list gives 0 ms; with {80.0}, index 5 still gives 80.
double Pick(const std::vector<double>& values, std::size_t i) {
    return values.empty() ? 0.0 : values[std::min(i, values.size() - 1)];
}

std::int64_t FramesOf(double ms, std::int32_t rate) { return std::llround(ms * rate / 1000.0); }

}  // namespace

KeySignal MakeKeySignal(const std::string& keys, const std::vector<double>& toneMs,
                        const std::vector<double>& pauseMs, const SignalShape& shape, double leadInMs) {
    std::vector<double> mono(static_cast<std::size_t>(FramesOf(leadInMs, shape.rate)), 0.0);
    KeySignal signal;
    const double rowAmplitude = 32767.0 * std::pow(10.0, shape.toneLevelDbfs / 20.0);
    // Twist scales the column tone only: at -10 dBFS the row peak is about 10362, and 4 dB of
    // twist lifts the column to about 16422.
    const double columnAmplitude = rowAmplitude * std::pow(10.0, shape.twistDb / 20.0);
    const double factor = 1.0 + shape.offsetPercent / 100.0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        dtmf::KeyTones tones{};
        dtmf::NominalTones(dtmf::CharToSymbol(keys[i]), tones);
        const auto start = static_cast<std::int64_t>(mono.size());
        const std::int64_t frames = FramesOf(Pick(toneMs, i), shape.rate);
        for (std::int64_t n = 0; n < frames; ++n) {
            const double t = static_cast<double>(n) / shape.rate;
            mono.push_back(rowAmplitude * std::sin(2.0 * kPi * tones.rowHz * factor * t) +
                           columnAmplitude * std::sin(2.0 * kPi * tones.columnHz * factor * t));
        }
        // The end frame is exclusive, the first frame of the pause.
        signal.presses.push_back(TruePress{keys[i], start, start + frames});
        mono.resize(mono.size() + static_cast<std::size_t>(FramesOf(Pick(pauseMs, i), shape.rate)), 0.0);
    }
    std::mt19937 random(shape.seed);
    // The default -200 dBFS gives a deviation near 0.000003, far too small to matter beside a
    // 16-bit step.
    std::normal_distribution<double> noise(0.0, 32767.0 * std::pow(10.0, shape.noiseDbfs / 20.0));
    signal.samples.reserve(mono.size() * static_cast<std::size_t>(shape.channels));
    for (const double value : mono) {
        // Noise is drawn once per frame, outside the channel loop, which keeps the channels
        // identical.
        const double noisy = std::clamp(value + noise(random), -32768.0, 32767.0);
        for (std::int32_t c = 0; c < shape.channels; ++c) {
            signal.samples.push_back(static_cast<std::int16_t>(std::lround(noisy)));
        }
    }
    return signal;
}

}  // namespace dtmf_test

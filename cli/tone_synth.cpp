/*
 * Renders a string of keys as one signal of two-sine tones separated by silence, optionally with
 * Gaussian noise over the whole of it. KeyFrequencies supplies the nominal pair for each key, and
 * SynthesizeKeys scales, places and sums the sines.
 */
#include "tone_synth.h"

#include <cmath>
#include <random>

#include "dtmf/keypad.h"
#include "dtmf/symbol.h"

namespace dtmf2 {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDbPerAmplitudeDecade = 20.0;
constexpr double kDbPerPowerDecade = 10.0;
constexpr double kPercent = 100.0;

// 0 dBFS is amplitude 1.0 and -20 dBFS is 0.1.
double Amplitude(double dbfs) { return std::pow(10.0, dbfs / kDbPerAmplitudeDecade); }

std::size_t SamplesFor(double seconds, double rate) {
    return static_cast<std::size_t>(std::llround(seconds * rate));
}

}  // namespace

// On false, row and column are left as the caller set them.
bool KeyFrequencies(char key, double& row, double& column) {
    dtmf::KeyTones tones{};
    if (!dtmf::NominalTones(dtmf::CharToSymbol(key), tones)) return false;
    row = tones.rowHz;
    column = tones.columnHz;
    return true;
}

std::vector<double> SynthesizeKeys(const std::string& keys, const ToneSettings& tones) {
    const std::size_t toneSamples = SamplesFor(tones.toneSeconds, tones.rate);
    const std::size_t pauseSamples = SamplesFor(tones.pauseSeconds, tones.rate);
    // A pause leads and one follows each key: two keys with 400-sample tones and pauses take 400 +
    // 2 * 800 = 2000 samples.
    std::vector<double> signal(pauseSamples + keys.size() * (toneSamples + pauseSamples), 0.0);

    const double rowAmplitude = Amplitude(tones.levelDbfs);
    // A positive twist makes the column tone the louder one.
    const double columnAmplitude = Amplitude(tones.levelDbfs + tones.twistDb);
    // An offset of 1.5 percent multiplies both frequencies by 1.015.
    const double scale = 1.0 + tones.offsetPercent / kPercent;
    std::size_t at = pauseSamples;
    for (const char key : keys) {
        double row = 0.0;
        double column = 0.0;
        if (KeyFrequencies(key, row, column)) {
            for (std::size_t n = 0; n < toneSamples; ++n) {
                const double t = static_cast<double>(n) / tones.rate;
                signal[at + n] = rowAmplitude * std::sin(2.0 * kPi * row * scale * t) +
                                 columnAmplitude * std::sin(2.0 * kPi * column * scale * t);
            }
        }
        // An unknown key still takes up its slot, as silence.
        at += toneSamples + pauseSamples;
    }

    if (tones.addNoise) {
        // A sine of peak a has power a^2 / 2.
        const double tonePower = (rowAmplitude * rowAmplitude + columnAmplitude * columnAmplitude) / 2.0;
        // The ratio refers to the power during a tone, not averaged over the pauses: at 10 dB the
        // noise variance is a tenth of tonePower.
        const double noiseDeviation = std::sqrt(tonePower / std::pow(10.0, tones.snrDb / kDbPerPowerDecade));
        std::mt19937 generator(tones.seed);
        std::normal_distribution<double> noise(0.0, noiseDeviation);
        for (double& sample : signal) sample += noise(generator);
    }
    return signal;
}

}  // namespace dtmf2

/*
 * Turns a string of keys into audio: a pause, then for each key its two sines and another pause,
 * with Gaussian noise over everything if asked for. KeySignal works out lengths and amplitudes
 * once, and Next then hands the signal out in order, in chunks of any size. Tones are computed
 * from the position alone and noise is drawn once per sample, so the chunk sizes do not change the
 * result.
 */
#include "decoding/tone_synth.h"

#include <algorithm>
#include <cmath>

#include "dtmf/keypad.h"
#include "dtmf/math_constants.h"
#include "dtmf/symbol.h"

namespace dtmf2 {
namespace {

constexpr double kDbPerAmplitudeDecade = 20.0;
constexpr double kDbPerPowerDecade = 10.0;
constexpr double kPercent = 100.0;

// Full scale is 1.0: 0 dBFS gives 1.0, -20 dBFS gives 0.1.
double Amplitude(double dbfs) { return std::pow(10.0, dbfs / kDbPerAmplitudeDecade); }

std::size_t SamplesFor(double seconds, double rate) {
    return static_cast<std::size_t>(std::llround(seconds * rate));
}

}  // namespace

bool KeyFrequencies(char key, double& row, double& column) {
    dtmf::KeyTones tones{};
    if (!dtmf::NominalTones(dtmf::CharToSymbol(key), tones)) return false;
    row = tones.rowHz;
    column = tones.columnHz;
    return true;
}

KeySignal::KeySignal(const std::string& keys, const ToneSettings& tones)
    : m_keys(keys),
      m_tones(tones),
      m_toneSamples(SamplesFor(tones.toneSeconds, tones.rate)),
      m_pauseSamples(SamplesFor(tones.pauseSeconds, tones.rate)),
      m_length(m_pauseSamples + keys.size() * (m_toneSamples + m_pauseSamples)),
      m_rowAmplitude(Amplitude(tones.levelDbfs)),
      m_columnAmplitude(Amplitude(tones.levelDbfs + tones.twistDb)),
      m_scale(1.0 + tones.offsetPercent / kPercent),
      m_generator(tones.seed) {
    if (tones.addNoise) {
        // A sine of peak a has power a^2 / 2.
        const double tonePower =
            (m_rowAmplitude * m_rowAmplitude + m_columnAmplitude * m_columnAmplitude) / 2.0;
        // The ratio is to the power while a key sounds, pauses not counted: two amplitudes of 0.1
        // have power 0.01, so 20 dB gives a deviation of 0.01.
        m_noise = std::normal_distribution<double>(
            0.0, std::sqrt(tonePower / std::pow(10.0, tones.snrDb / kDbPerPowerDecade)));
    }
}

double KeySignal::ToneSample(std::size_t at) const {
    if (at < m_pauseSamples) return 0.0;
    const std::size_t period = m_toneSamples + m_pauseSamples;
    // With tones and pauses of 400 samples, position 1300 is 900 past the first pause: sample 100
    // of key 1. A period of 0 never gets here, as the signal is then empty.
    const std::size_t n = (at - m_pauseSamples) % period;
    double row = 0.0;
    double column = 0.0;
    // A character without tones keeps its time slot, as silence.
    if (n >= m_toneSamples || !KeyFrequencies(m_keys[(at - m_pauseSamples) / period], row, column))
        return 0.0;
    // Time runs from the key's own start, so both sines begin at phase zero.
    const double t = static_cast<double>(n) / m_tones.rate;
    return m_rowAmplitude * std::sin(2.0 * dtmf::kPi * row * m_scale * t) +
           m_columnAmplitude * std::sin(2.0 * dtmf::kPi * column * m_scale * t);
}

std::size_t KeySignal::Next(double* out, std::size_t count) {
    // m_position never passes m_length, so the difference cannot wrap; at the end it is 0, and so
    // is the result.
    const std::size_t n = std::min(count, m_length - m_position);
    for (std::size_t i = 0; i < n; ++i) {
        double sample = ToneSample(m_position + i);
        if (m_tones.addNoise) sample += m_noise(m_generator);
        out[i] = sample;
    }
    m_position += n;
    return n;
}

std::vector<double> SynthesizeKeys(const std::string& keys, const ToneSettings& tones) {
    KeySignal signal(keys, tones);
    std::vector<double> samples(signal.Length());
    signal.Next(samples.data(), samples.size());
    return samples;
}

}  // namespace dtmf2

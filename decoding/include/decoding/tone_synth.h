// Synthesis of DTMF key sequences at the nominal frequencies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace dtmf2 {

// The ranges dtmf2 generate and the Python module take (rates, as every rate, in
// dtmf/detector_limits.h).
constexpr std::int32_t kMaxGenerateChannels = 8;
constexpr double kMaxToneMs = 600000.0;
constexpr double kMaxTwistDb = 40.0;
constexpr double kMaxOffsetPercent = 50.0;
constexpr double kMinLevelDbfs = -120.0;
constexpr double kMinSnrDb = -60.0;
constexpr double kMaxSnrDb = 120.0;

struct ToneSettings {
    double rate = 8000.0;
    double toneSeconds = 0.1;
    double pauseSeconds = 0.1;
    double levelDbfs = -10.0;    // peak level of the row (low) tone; 0 dBFS is full scale
    double twistDb = 0.0;        // column (high) tone level minus row tone level
    double offsetPercent = 0.0;  // applied to both frequencies
    bool addNoise = false;
    double snrDb = 0.0;  // power of the two tones over the power of the white noise
    std::uint32_t seed = 1;
};

// Row and column frequency of a key (0-9 * # A-D, lower-case a-d accepted); false for other characters.
bool KeyFrequencies(char key, double& row, double& column);

// One mono signal, full scale = 1.0: a pause, then every key followed by a pause. Noise, when
// asked for, runs through the whole signal. It is made piece by piece, so that a long signal
// is never held whole.
class KeySignal {
public:
    KeySignal(const std::string& keys, const ToneSettings& tones);

    std::size_t Length() const { return m_length; }
    // Writes the next samples, up to `count`; returns how many, 0 at the end.
    std::size_t Next(double* out, std::size_t count);

private:
    double ToneSample(std::size_t at) const;

    std::string m_keys;
    ToneSettings m_tones;
    std::size_t m_toneSamples;
    std::size_t m_pauseSamples;
    std::size_t m_length;
    double m_rowAmplitude;
    double m_columnAmplitude;
    double m_scale;
    std::mt19937 m_generator;
    std::normal_distribution<double> m_noise;
    std::size_t m_position = 0;
};

// The whole signal at once, for callers that hand it on whole.
std::vector<double> SynthesizeKeys(const std::string& keys, const ToneSettings& tones);

}  // namespace dtmf2

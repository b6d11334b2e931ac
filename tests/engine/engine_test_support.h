// Helpers shared by the engine tests: synthetic signals, the full step-by-step
// analysis, and a recogniser whose windows decide what the test chooses.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "dtmf/analysis_format.h"
#include "dtmf/keypad.h"
#include "dtmf/recognizer_core.h"
#include "dtmf/window_analysis.h"
#include "dtmf/vector_width.h"

namespace dtmf {

namespace test {

// A recogniser whose every window decides decide(stream position) instead of being analysed
// (kNoSymbol while no decision is set).
class ScriptedCore final : public RecognizerCore {
public:
    ScriptedCore() : RecognizerCore(ScriptedWindows{}) {}
    void SetDecision(std::function<SymbolCode(std::int64_t)> decide) { m_decide = std::move(decide); }

private:
    SymbolCode ScriptedDecision(std::int64_t streamPosition) noexcept override {
        return m_decide ? m_decide(streamPosition) : kNoSymbol;
    }

    std::function<SymbolCode(std::int64_t)> m_decide;
};

// The pending samples, as the run state holds their bits.
inline std::vector<float> PendingSamples(const RecognizerCore& core) {
    RecognizerCore::RunState state;
    core.CaptureRunState(state);
    std::vector<float> samples(state.pendingBits.size());
    if (!samples.empty())
        std::memcpy(samples.data(), state.pendingBits.data(), samples.size() * sizeof(float));
    return samples;
}

// Runs check(width) once for every vector width this machine offers, so that each of the
// fast paths is compared with the step-by-step one; the widest width is restored after.
template <typename Check>
void ForEachVectorWidth(Check check) {
    struct Restore {
        ~Restore() { detail::SetVectorWidth(detail::WidestVectorWidth()); }
    } restore;
    for (const detail::VectorWidth width : {detail::VectorWidth::Baseline, detail::VectorWidth::Avx2}) {
        if (width == detail::VectorWidth::Avx2 && detail::WidestVectorWidth() != width) continue;
        detail::SetVectorWidth(width);
        check(width);
    }
}

constexpr double kTestPi = 3.141592653589793;

struct ToneSpec {
    double hz;
    double amplitude;
};

// Sum of cosines, each sample truncated toward zero as a 16-bit source would hold it.
inline std::vector<float> ToneWindow(const std::vector<ToneSpec>& tones, std::int32_t length = kWindowLength,
                                     double rate = kAnalysisRate) {
    std::vector<float> window(static_cast<std::size_t>(length));
    for (std::int32_t i = 0; i < length; ++i) {
        double v = 0.0;
        for (const ToneSpec& t : tones) v += t.amplitude * std::cos(2.0 * kTestPi * t.hz * i / rate);
        window[static_cast<std::size_t>(i)] = static_cast<float>(std::trunc(v));
    }
    return window;
}

// The same as 16-bit samples, for pushing into a recogniser.
inline std::vector<std::int16_t> ToneSamples(const std::vector<ToneSpec>& tones, std::int32_t length,
                                             double rate, std::int32_t startIndex = 0) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(length));
    for (std::int32_t i = 0; i < length; ++i) {
        double v = 0.0;
        const double n = static_cast<double>(startIndex) + i;
        for (const ToneSpec& t : tones) v += t.amplitude * std::cos(2.0 * kTestPi * t.hz * n / rate);
        out[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::trunc(v));
    }
    return out;
}

// A key's two nominal tones, each at the given amplitude, as 16-bit samples.
inline std::vector<std::int16_t> KeySamples(SymbolCode key, double amplitude, std::int32_t length,
                                            double rate, std::int32_t startIndex = 0) {
    KeyTones tones{};
    if (!NominalTones(key, tones)) return {};
    return ToneSamples({{tones.rowHz, amplitude}, {tones.columnHz, amplitude}}, length, rate, startIndex);
}

// The whole step-by-step analysis of one window: the level spectrum.
inline std::vector<float> AnalyseStepByStep(std::vector<float> window) {
    ApplyHannWindow(window.data(), kWindowLength);
    FastHartleyTransform(window.data(), kWindowLength);
    LevelSpectrum(window.data(), kWindowLength);
    return window;
}

inline std::vector<float> NoiseWindow(std::mt19937& rng, double amplitude,
                                      std::int32_t length = kWindowLength) {
    std::uniform_real_distribution<double> dist(-amplitude, amplitude);
    std::vector<float> window(static_cast<std::size_t>(length));
    for (float& v : window) v = static_cast<float>(std::trunc(dist(rng)));
    return window;
}

// Records the notifications of a recogniser, with the run each one reported.
struct Notification {
    SymbolCode code;
    RunSpan run;
    std::int64_t streamLength;
};

struct Recorder {
    std::vector<Notification> seen;
    void Attach(RecognizerCore& core) {
        seen.reserve(256);
        core.OnRecognize = [this, &core](SymbolCode code) {
            seen.push_back(Notification{code, core.ReportedRun(), core.StreamLength()});
        };
    }
    std::vector<SymbolCode> Codes() const {
        std::vector<SymbolCode> codes;
        for (const Notification& n : seen) codes.push_back(n.code);
        return codes;
    }
};

}  // namespace test
}  // namespace dtmf

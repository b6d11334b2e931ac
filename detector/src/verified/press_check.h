// Whether a candidate press is a key press: its tones' own edges found in the audio it came from,
// and the press checked there (energy at the key's two tones, their frequencies, twist, duration,
// steadiness).
#pragma once

#include <cstdint>
#include <optional>

#include "dtmf/key_detector.h"
#include "press_edges.h"
#include "press_verifier.h"
#include "common/sample_history.h"

namespace dtmf::detail {

// How far a tone's own end may lie before the end the candidate gives; what lies farther is taken
// to be a fade, not the end.
constexpr double kMaxEndShortfallSeconds = 0.02;
// How far beyond the edges the candidate gives a tone's own edges are looked for.
constexpr double kEdgeSearchSeconds = 0.045;

// Where the tone analysis heard a key, in samples of the audio checked (fractional). The tones are surely
// there between start + trim and end - trim. A press that bridged gaps was heard unbroken longest in
// [longestStart, longestEnd).
struct CandidatePress {
    SymbolCode code = kNoSymbol;
    double start = 0.0;
    double end = 0.0;
    double longestStart = 0.0;
    double longestEnd = 0.0;
    bool merged = false;
    double trim = 0.0;
    // Heard only by the probes off the tones' nominal frequencies (redaction).
    bool offNominal = false;
};

// How samples of the audio checked map to the input's frames: sample s is centred on input frame
// s * factor - delayFrames.
struct CheckedFrames {
    std::int32_t inputRate = 0;
    std::int32_t factor = 1;
    double delayFrames = 0.0;

    double ToInput(double sample) const noexcept { return sample * factor - delayFrames; }
};

class PressCheck {
public:
    // `settings` at the rate of the audio checked; presses are reported in input frames.
    PressCheck(const DetectorSettings& settings, const CheckedFrames& frames);

    // The press `candidate` makes if it passes every check. `view` must reach the candidate's end
    // and kEdgeSearchSeconds beyond, or `streamEnded` say that the input ended there.
    std::optional<KeyPress> Check(const CandidatePress& candidate, const HistoryView& view, bool streamEnded);

private:
    double RequiredShare(double seconds, bool lenient) const noexcept;

    DetectorSettings m_settings;
    CheckedFrames m_frames;
    PressVerifier m_verifier;
    EdgeFinder m_edges;
};

}  // namespace dtmf::detail

// Whether a run of windows the recogniser reported is a key press: its tones' own edges found in
// the audio it came from, and the press checked there (energy at the key's two tones, their
// frequencies, twist, duration, steadiness).
#pragma once

#include <cstdint>
#include <optional>

#include "dtmf/key_detector.h"
#include "press_edges.h"
#include "press_verifier.h"
#include "sample_history.h"
#include "window_pacer.h"

namespace dtmf::detail {

// How far a tone's own end may lie before the end the windows give (which a low threshold moves
// later, by up to about 13 ms); what lies farther is taken to be a fade, not the end.
constexpr double kMaxEndShortfallSeconds = 0.02;

class PressCheck {
public:
    // `step`: the recogniser's window step.
    PressCheck(const DetectorSettings& settings, std::int64_t step);

    // The press `run` makes if it passes every check. `view` is the history as it stood when the
    // run was released, `streamEnded` whether the input had ended by then.
    std::optional<KeyPress> Check(const WindowRun& run, const HistoryView& view, bool streamEnded);

private:
    DetectorSettings m_settings;
    std::int64_t m_step;
    PressVerifier m_verifier;
    EdgeFinder m_edges;
};

}  // namespace dtmf::detail

// Which key, if any, one window of tone levels holds: the loudest tone of each group well above
// the others of its group and above the quietest level heard, the two within a twist, and
// together a share of the window's energy. Loose on purpose: the press checks decide.
#pragma once

#include "dtmf/key_detector.h"
#include "tone_frames.h"

namespace dtmf::detail {

struct HopRules {
    explicit HopRules(const DetectorSettings& settings);
    // The window's key at the tones' nominal frequencies.
    SymbolCode Decide(const ToneFrame& frame) const noexcept;
    // The key the given tone levels of a window of `meanSquare` make.
    SymbolCode Decide(const std::array<float, kToneCount>& amplitude, float meanSquare) const noexcept;

    float floorAmplitude;  // quietest tone amplitude heard, sample units
    float maxTwistRatio;   // louder tone over quieter, amplitudes
    float groupRatio;      // each group's loudest tone over its next, amplitudes
    float minShare;        // the two tones' energy over the window's
};

}  // namespace dtmf::detail

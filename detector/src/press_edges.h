// Where a press's tones begin and end, from their envelopes in the audio: the recogniser's
// windows place the edges only to half a step, and later still when noise or a low threshold
// changes how much of a window the tone must fill.
#pragma once

#include <cstdint>
#include <vector>

#include "sample_history.h"

namespace dtmf::detail {

struct ToneEdges {
    bool found = false;
    bool startKnown = true;  // false: the tone began before the oldest frame kept
    double start = 0.0;      // first frame of the tone (fractional)
    double end = 0.0;        // one past its last
};

class EdgeFinder {
public:
    explicit EdgeFinder(std::int32_t rate);

    // Finds the edges of the tone at `hz` that is present in frames [interiorFirst, interiorEnd),
    // searching no farther out than [searchFirst, searchEnd). Once `streamEnded`, a tone that
    // lasts to the end of the history ends there.
    ToneEdges Find(const HistoryView& history, double hz, std::int64_t searchFirst, std::int64_t searchEnd,
                   std::int64_t interiorFirst, std::int64_t interiorEnd, bool streamEnded);

private:
    struct Turn {
        double cos;
        double sin;
    };
    // The phasor of every frame of a span, as cos, sin pairs, from frame 0 to `frames`.
    struct CachedPhasor {
        double hz;
        std::vector<double> values;
    };
    Turn TurnOf(double hz) const noexcept;
    static void Rotate(const Turn& turn, std::size_t i, double& c, double& sn) noexcept;
    const std::vector<double>& PhasorOf(double hz, std::size_t frames);

    std::int32_t m_rate;
    std::int64_t m_half;  // the averaging span is 2 * m_half + 1 frames
    std::vector<float> m_frames;
    std::vector<double> m_real;  // running sums of the baseband
    std::vector<double> m_imaginary;
    std::vector<CachedPhasor> m_phasors;  // one per frequency asked for
};

}  // namespace dtmf::detail

// Where a press's tones begin and end, from their envelopes in the audio: the recogniser's
// windows place the edges only to half a step, and later still when noise or a low threshold
// changes how much of a window the tone must fill.
#pragma once

#include <cstdint>
#include <vector>

#include "dtmf/keypad.h"
#include "common/sample_history.h"

namespace dtmf::detail {

// A tone's edges are where its envelope crosses half its plateau, the median level over the
// press: a codec that sets a tone's onset louder than the rest of it moves no edge. A tone also
// has the span over which it stays above half its peak, which for a tone that swells or bursts
// is shorter than the press.
struct ToneEdges {
    bool found = false;
    bool startKnown = true;  // false: the tone began before the oldest frame kept
    double start = 0.0;      // first frame of the tone (fractional)
    double end = 0.0;        // one past its last
    double peakStart = 0.0;  // the span above half its peak, within [start, end]
    double peakEnd = 0.0;
};

class EdgeFinder {
public:
    explicit EdgeFinder(std::int32_t rate);

    // Finds the edges of the key's two tones, each present in frames [interiorFirst,
    // interiorEnd), searching no farther out than [searchFirst, searchEnd). Once `streamEnded`,
    // a tone that lasts to the end of the history ends there.
    void Find(const HistoryView& history, const KeyTones& tones, std::int64_t searchFirst,
              std::int64_t searchEnd, std::int64_t interiorFirst, std::int64_t interiorEnd, bool streamEnded,
              ToneEdges& row, ToneEdges& column);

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
    // The search range, clipped to the history.
    struct Span {
        std::int64_t searchFirst = 0;
        std::int64_t searchEnd = 0;
        std::int64_t interiorFirst = 0;
        std::int64_t interiorEnd = 0;
        std::int64_t historyEnd = 0;
        bool startForgotten = false;
        bool streamEnded = false;
    };
    // The edges of the tone whose sums are at `part` of each frame's four.
    ToneEdges EdgesOf(const Span& range, std::size_t part) const;
    Turn TurnOf(double hz) const noexcept;
    static void Rotate(const Turn& turn, std::size_t i, double& c, double& sn) noexcept;
    const std::vector<double>& PhasorOf(double hz, std::size_t frames);

    std::int32_t m_rate;
    std::int64_t m_half;  // the averaging span is 2 * m_half + 1 frames
    std::vector<float> m_frames;
    mutable std::vector<double> m_levels;  // the interior's squared envelope, for its peak and median
    std::vector<double> m_sums;            // running sums of both tones' baseband
    std::vector<CachedPhasor> m_phasors;   // one per frequency asked for
};

}  // namespace dtmf::detail

// The analysis resampler's interpolation eight samples at a time, for the rates whose grid puts
// every eight consecutive analysis samples between at most eight consecutive input frames (up
// to 66150 Hz): one load of eight frames then serves all eight samples. Each sample goes through
// the operations of the one-at-a-time loop in the same order, so that every width gives its bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dtmf::detail {

// Frames past the last one given that the eight-wide loads may read (never use).
constexpr std::size_t kGridLoadSlack = 8;

class GridGroups {
public:
    // `frames[n]`, `fractions[n]`: analysis sample n of one period of `period` samples lies
    // `fractions[n]` of the way from input frame `frames[n]` of the period (which spans `inStep`
    // frames) to the next. Empty where the rate does not fit or the processor lacks the width.
    GridGroups(const std::vector<std::int32_t>& frames, const std::vector<float>& fractions,
               std::int64_t inStep);

    bool Usable() const noexcept { return !m_offsets.empty(); }

    // Writes `groups` times eight samples from phase `phase` on, `periodFrames` pointing at the
    // first frame of that phase's period; both move on past the samples written.
    void Interpolate(const float*& periodFrames, std::size_t& phase, std::size_t groups,
                     std::int16_t* out) const noexcept;

private:
    std::vector<std::int32_t> m_frames;      // per phase
    std::vector<float> m_fractions;          // per phase, then the first seven again
    std::vector<std::int32_t> m_offsets;     // per phase, the eight samples' frames from its own
    std::vector<std::uint32_t> m_nextPhase;  // per phase, the phase eight samples on
    std::vector<std::int32_t> m_advance;     // and how many frames later its period starts
};

}  // namespace dtmf::detail

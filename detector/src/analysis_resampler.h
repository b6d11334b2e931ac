// Converts the staged input to the recogniser's analysis rate as one continuous stream.
//
// The recogniser converts every block on its own, and its conversion leaves enough spurious
// energy near the tones to lose keys 1.5 % off nominal at 8000 Hz and to split presses at block
// boundaries. Linear interpolation across the whole stream has neither fault, and it maps
// analysis sample n to input frame n * rate / 88200 exactly, whatever the blocks were.
#pragma once

#include <cstdint>
#include <vector>

#include "grid_interpolation.h"
#include "state_record.h"

namespace dtmf::detail {

class AnalysisResampler {
public:
    // `startFrame`: the input frame the first frame given is, a multiple of StartGrid(rate): the
    // first analysis sample made is then startFrame * 88200 / rate, on the grid of a stream
    // converted from frame 0.
    explicit AnalysisResampler(std::int32_t rate, std::int64_t startFrame = 0);
    // Input frames per period of the conversion grid.
    static std::int64_t StartGrid(std::int32_t rate) noexcept;

    // Appends the analysis samples (rounded, clipped to 16 bits) that lie before the last input
    // frame given so far.
    void Process(const std::vector<float>& input, std::vector<std::int16_t>& output);
    // Appends the samples up to the end of the input, holding the last frame.
    void Flush(std::vector<std::int16_t>& output);
    void Record(StateRecord& record) const;

private:
    // Where one analysis sample lies: the input frame before it, counted from the start of its
    // period of the grid, and how far towards the next frame.
    struct GridPoint {
        std::int32_t frame;
        float fraction;
    };

    std::int64_t m_inStep;           // rate / gcd(rate, 88200): input frames per period of the grid
    std::int64_t m_outStep;          // 88200 / gcd(rate, 88200): analysis samples per period
    std::vector<GridPoint> m_grid;   // one period, when it is short enough to keep
    GridGroups m_groups{{}, {}, 1};  // the same, eight samples at a time, where the rate allows
    std::size_t m_phase = 0;         // m_next's place in the period
    std::int64_t m_periodFrame = 0;  // the first input frame of m_next's period
    std::int64_t m_framesIn = 0;     // the input frame after the last one given
    bool m_haveFrame = false;        // a frame has been given
    std::int64_t m_next = 0;         // the next analysis sample
    std::vector<float> m_frames;     // the last frame given before, then the new ones
};

}  // namespace dtmf::detail

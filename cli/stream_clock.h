// Maps positions in the recogniser's analysis stream back to time in the input.
//
// The recogniser converts every block on its own, so the analysis samples of a block stand
// for exactly the input elements of that block; within a block the mapping is linear.
#pragma once

#include <cstdint>
#include <deque>

namespace dtmf2 {

class StreamClock {
public:
    // `elementsPerSecond` is the input rate times the channels pushed.
    explicit StreamClock(double elementsPerSecond);

    // Records one pushed block: how many input elements it held and how many analysis samples it appended.
    void AddBlock(std::int64_t inputElements, std::int64_t analysisSamples);
    // Forgets the blocks that lie wholly before `position`; later queries must not go below it.
    void ForgetBefore(std::int64_t position);
    // Input time in seconds of an analysis-stream position (clamped to the recorded stream).
    double SecondsAt(std::int64_t position) const;

private:
    struct Block {
        std::int64_t analysisStart;
        std::int64_t analysisSamples;
        std::int64_t inputStart;
        std::int64_t inputElements;
    };

    double m_elementsPerSecond;
    std::deque<Block> m_blocks;
    std::int64_t m_analysisEnd = 0;
    std::int64_t m_inputEnd = 0;
};

}  // namespace dtmf2

// Maps positions in the recogniser's analysis stream back to positions in the input.
//
// The recogniser converts every block on its own, so the analysis samples of a block stand
// for exactly the input elements of that block; within a block the mapping is linear.
#pragma once

#include <cstdint>
#include <deque>
#include <tuple>

#include "state_record.h"

namespace dtmf::detail {

class StreamClock {
public:
    // The clock of a detector started inside its input: at analysis position `analysisStart`
    // and input element `inputStart`.
    StreamClock(std::int64_t analysisStart = 0, std::int64_t inputStart = 0) noexcept
        : m_analysisEnd(analysisStart), m_inputEnd(inputStart) {}

    // Records one pushed block: how many input elements it held and how many analysis samples it appended.
    void AddBlock(std::int64_t inputElements, std::int64_t analysisSamples);
    // Forgets the blocks that lie wholly before `position`; later queries must not go below it.
    void ForgetBefore(std::int64_t position);
    // Input element (fractional, counted from the first element pushed) of an analysis-stream
    // position, clamped to the recorded stream.
    double ElementAt(std::int64_t position) const;
    // The ends and the blocks that positions from `from` on map through: the clock as it is
    // after ForgetBefore(from). Two clocks with equal records map every such position alike.
    void Record(StateRecord& record, std::int64_t from) const;

private:
    friend struct StateAccess;

    struct Block {
        std::int64_t analysisStart;
        std::int64_t analysisSamples;
        std::int64_t inputStart;
        std::int64_t inputElements;

        template <class Self>
        static auto StateMembers(Self& self) {
            return std::tie(self.analysisStart, self.analysisSamples, self.inputStart, self.inputElements);
        }
    };

    template <class Self>
    static auto StateMembers(Self& self) {
        return std::tie(self.m_analysisEnd, self.m_inputEnd, self.m_blocks);
    }

    std::deque<Block> m_blocks;
    std::int64_t m_analysisEnd = 0;
    std::int64_t m_inputEnd = 0;
};

}  // namespace dtmf::detail

/*
 * Queues pushed blocks end to end in analysis samples, drops old ones from the front, and maps a
 * position by finding its block and interpolating inside it.
 */
#include "stream_clock.h"

#include <algorithm>

namespace dtmf::detail {

void StreamClock::AddBlock(std::int64_t inputElements, std::int64_t analysisSamples) {
    // A block that appended nothing has no position of its own; its elements still move the input on.
    if (analysisSamples > 0) {
        m_blocks.push_back(Block{m_analysisEnd, analysisSamples, m_inputEnd, inputElements});
        m_analysisEnd += analysisSamples;
    }
    m_inputEnd += inputElements;
}

void StreamClock::ForgetBefore(std::int64_t position) {
    // The newest block stays even when wholly past, so ElementAt still answers m_inputEnd rather
    // than its empty-queue 0.
    while (m_blocks.size() > 1 &&
           m_blocks.front().analysisStart + m_blocks.front().analysisSamples <= position) {
        m_blocks.pop_front();
    }
}

void StreamClock::Record(StateRecord& record, std::int64_t from) const {
    StreamClock kept = *this;
    // Trims the copy, so recording leaves this clock's own blocks in place.
    kept.ForgetBefore(from);
    record.AddState(kept);
}

double StreamClock::ElementAt(std::int64_t position) const {
    if (m_blocks.empty()) return 0.0;
    if (position >= m_analysisEnd) return static_cast<double>(m_inputEnd);
    const auto after = std::upper_bound(m_blocks.begin(), m_blocks.end(), position,
                                        [](std::int64_t p, const Block& b) { return p < b.analysisStart; });
    // A position below the oldest kept block clamps to that block's start.
    const Block& block = after == m_blocks.begin() ? *after : *(after - 1);
    const std::int64_t offset = std::max<std::int64_t>(0, position - block.analysisStart);
    // AddBlock queues only blocks with samples, so the divisor is positive: with 80 samples from
    // 100 and 160 elements from 200, position 120 gives 200 + 20 * 160 / 80 = 240.
    return static_cast<double>(block.inputStart) + static_cast<double>(offset) *
                                                       static_cast<double>(block.inputElements) /
                                                       static_cast<double>(block.analysisSamples);
}

}  // namespace dtmf::detail

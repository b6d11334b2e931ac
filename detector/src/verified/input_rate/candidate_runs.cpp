/*
 * Keeps at most one open run per key: each window extends its key's run or opens one, then runs
 * unheard for too long are closed, reaching the caller's list unless a longer run encloses them.
 */
#include "candidate_runs.h"

namespace dtmf::detail {

void CandidateRuns::Take(std::int64_t index, SymbolCode code, std::vector<HopRun>& closed) {
    bool extended = false;
    for (Open& open : m_open) {
        if (open.run.code != code) continue;
        if (open.run.last != index - 1) open.pieceFirst = index;
        open.run.last = index;
        // Strictly longer, so of equal pieces the earliest stays.
        if (index - open.pieceFirst > open.run.longestLast - open.run.longestFirst) {
            open.run.longestFirst = open.pieceFirst;
            open.run.longestLast = index;
        }
        extended = true;
    }
    // Closing must follow extending: with m_maxGap 2 and last 10, window 13 still extends the run,
    // though 13 - 10 exceeds 2.
    for (std::size_t at = 0; at < m_open.size();) {
        if (index - m_open[at].run.last > m_maxGap) {
            // Close erases this entry, so the next run moves to `at`.
            Close(at, index, closed);
        } else {
            ++at;
        }
    }
    if (!extended && code != kNoSymbol) {
        Open open;
        open.run = HopRun{code, index, index, index, index, 0};
        open.pieceFirst = index;
        m_open.push_back(open);
    }
}

void CandidateRuns::Finish(std::int64_t index, std::vector<HopRun>& closed) {
    while (!m_open.empty()) Close(0, index, closed);
}

void CandidateRuns::Close(std::size_t at, std::int64_t index, std::vector<HopRun>& closed) {
    HopRun run = m_open[at].run;
    run.closed = index;
    m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(at));
    // Inside a run of another key that went on past it: noise in that press.
    for (const Open& other : m_open) {
        if (other.run.first < run.first && other.run.last > run.last) return;
    }
    closed.push_back(run);
}

}  // namespace dtmf::detail

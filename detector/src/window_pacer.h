// Feeds the recogniser at the analysis rate one window step per push, so that after every push
// the recogniser's held code is the decision of exactly one known window.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dtmf/recognizer.h"

namespace dtmf::detail {

// A run of windows that decided one key, as the recogniser reported it.
struct WindowRun {
    SymbolCode code = kNoSymbol;
    std::int64_t firstWindow = 0;  // analysis-stream positions
    std::int64_t lastWindow = 0;
    // Of runs merged into one press, the longest: a gap inside a press spreads its tones'
    // energy, so the check looks at one unbroken piece.
    std::int64_t longestFirst = 0;
    std::int64_t longestLast = 0;
};

class WindowPacer {
public:
    WindowPacer(std::int32_t quality, std::int32_t threshold);

    // Takes analysis samples. For every window they complete, `onWindow(position, code)` runs
    // after the recogniser has decided it, with the runs it reported on the way in `runs`
    // (emptied before each window).
    template <typename OnWindow>
    void Process(const std::vector<std::int16_t>& samples, OnWindow&& onWindow);
    // Ends the stream: the run still held is reported, as the recogniser reports it on stop.
    void Finish(std::vector<WindowRun>& runs);

    std::int32_t Quality() const noexcept { return m_core.Quality(); }
    std::int32_t Threshold() const noexcept { return m_core.RecognitionThreshold(); }
    std::int64_t Step() const noexcept { return m_step; }
    const std::vector<WindowRun>& Runs() const noexcept { return m_runs; }
    // False once the recogniser refused memory: the rest of the stream is not analysed.
    bool Healthy() const noexcept { return m_healthy; }

private:
    bool PushChunk();

    Recognizer m_core;
    std::int64_t m_step;
    std::vector<std::int16_t> m_chunk;  // samples of the next push
    std::size_t m_chunkTarget;          // a whole window first, then one step
    std::vector<WindowRun> m_runs;
    bool m_healthy = true;
};

template <typename OnWindow>
void WindowPacer::Process(const std::vector<std::int16_t>& samples, OnWindow&& onWindow) {
    std::size_t at = 0;
    while (at < samples.size()) {
        const std::size_t take = std::min(m_chunkTarget - m_chunk.size(), samples.size() - at);
        m_chunk.insert(m_chunk.end(), samples.begin() + static_cast<std::ptrdiff_t>(at),
                       samples.begin() + static_cast<std::ptrdiff_t>(at + take));
        at += take;
        if (m_chunk.size() < m_chunkTarget) break;
        m_runs.clear();
        if (!PushChunk()) continue;
        // The window just decided is the one the recogniser keeps pending.
        onWindow(m_core.StreamLength() - m_core.PendingCount(), m_core.LastSymbol());
    }
}

}  // namespace dtmf::detail

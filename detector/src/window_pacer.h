// Feeds the recogniser at the analysis rate one window step per push, so that after every push
// the recogniser's held code is the decision of exactly one known window.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dtmf/analysis_format.h"
#include "dtmf/recognizer_core.h"
#include "state_record.h"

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
    // Each push analyses up to `windowsPerPush` windows (at least one). With more than one
    // thread, the recogniser converts and analyses the pushes to come ahead, shared out.
    // `startPosition`: the analysis-stream position of the first sample given, a multiple of
    // the window step (a detector started inside its input).
    WindowPacer(std::int32_t quality, std::int32_t threshold, std::int64_t windowsPerPush,
                std::int32_t threads = 1, std::int64_t startPosition = 0);

    // Takes analysis samples and pushes them in blocks that each end with a window complete.
    // A block ends early at the window `stop()` names (a position on the window grid, or -1 for
    // none), so that the recogniser's held code can be read at exactly that window. After each
    // push `afterPush(position, code)` runs with the last window decided and its code, and the
    // runs the recogniser reported during the push in Runs().
    template <typename Stop, typename AfterPush>
    void Process(const std::vector<std::int16_t>& samples, Stop&& stop, AfterPush&& afterPush);
    // Ends the stream: pushes what is gathered, then stops, which reports the run still held;
    // `runs` receives the runs reported by both.
    void Finish(std::vector<WindowRun>& runs);

    std::int32_t Quality() const noexcept { return m_core.Quality(); }
    std::int32_t Threshold() const noexcept { return m_core.RecognitionThreshold(); }
    std::int64_t Step() const noexcept { return m_step; }
    const std::vector<WindowRun>& Runs() const noexcept { return m_runs; }
    // False once the recogniser refused memory: the rest of the stream is not analysed.
    bool Healthy() const noexcept { return m_healthy; }
    // Throws std::bad_alloc when memory runs out. What was prepared ahead is a cache, left out.
    void Record(StateRecord& record);

private:
    // Samples the next push must hold.
    std::size_t ChunkTarget(std::int64_t stop) const noexcept;
    // Pushes `length` samples (the chunk's, or the caller's when they hold a whole push); the chunk
    // is empty after.
    bool Push(const std::int16_t* block, std::size_t length);
    // Hands the recogniser the pushes that samples[at...] make while the stop stays `stop`; a
    // push that differs (the stop moved) finds them dropped.
    void Prepare(const std::vector<std::int16_t>& samples, std::size_t at, std::int64_t stop);

    RecognizerCore m_core;
    RecognizerCore::RunState m_coreState;  // scratch of Record
    std::int64_t m_step;
    std::int64_t m_windowsPerPush;
    std::int64_t m_nextWindow = 0;      // the first window not yet decided
    std::vector<std::int16_t> m_chunk;  // samples of the next push, gathered over calls
    std::vector<WindowRun> m_runs;
    bool m_healthy = true;

    // Pushes prepared at a time: fewer after presses cut the last ones short, up to the most
    // there is work for on the threads; 0 with one thread.
    std::size_t m_maxPreparedPushes = 0;
    std::size_t m_preparedPushes = 0;
    std::int64_t m_preparedStop = -1;      // the stop they assumed
    std::vector<std::int32_t> m_prepared;  // the lengths of the pushes prepared
    std::size_t m_preparedNext = 0;        // the first not yet pushed
    std::vector<std::int32_t> m_planned;   // scratch of Prepare
    std::vector<std::int16_t> m_planSamples;
};

template <typename Stop, typename AfterPush>
void WindowPacer::Process(const std::vector<std::int16_t>& samples, Stop&& stop, AfterPush&& afterPush) {
    std::size_t at = 0;
    while (at < samples.size()) {
        const std::int64_t stopAt = stop();
        // Once a press moves the stop, the pushes from it on differ from those prepared: they are
        // prepared anew at once, so that the threads have them before they are due.
        if (m_maxPreparedPushes > 0 && (m_preparedNext == m_prepared.size() || stopAt != m_preparedStop)) {
            Prepare(samples, at, stopAt);
        }
        const std::size_t target = ChunkTarget(stopAt);
        const std::int16_t* block = samples.data() + at;
        if (m_chunk.empty() && samples.size() - at >= target) {
            // A whole push among the samples given goes from there, uncopied.
            at += target;
        } else {
            const std::size_t take = std::min(target - m_chunk.size(), samples.size() - at);
            m_chunk.insert(m_chunk.end(), samples.begin() + static_cast<std::ptrdiff_t>(at),
                           samples.begin() + static_cast<std::ptrdiff_t>(at + take));
            at += take;
            if (m_chunk.size() < target) break;
            block = m_chunk.data();
        }
        m_runs.clear();
        if (m_preparedNext < m_prepared.size()) {
            // A push other than the one prepared leaves the rest unused: prepare anew.
            const bool asPrepared = static_cast<std::size_t>(m_prepared[m_preparedNext]) == target;
            m_preparedNext = asPrepared ? m_preparedNext + 1 : m_prepared.size();
        }
        if (!Push(block, target)) continue;
        // The window decided last is the one the recogniser keeps pending.
        afterPush(m_core.StreamLength() - m_core.PendingCount(), m_core.LastSymbol());
    }
}

}  // namespace dtmf::detail

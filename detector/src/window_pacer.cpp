#include "window_pacer.h"

#include <algorithm>

#include "core_state_record.h"
#include "press_timer.h"

namespace dtmf::detail {

namespace {

// Windows prepared at a time per thread at most: enough to keep the threads busy between presses.
constexpr std::size_t kPreparedWindowsPerThread = 8;
// Pushes prepared at a time at least: one alone gains nothing from being shared out.
constexpr std::size_t kMinPreparedPushes = 2;

}  // namespace

WindowPacer::WindowPacer(std::int32_t quality, std::int32_t threshold, std::int64_t windowsPerPush,
                         std::int32_t threads, std::int64_t startPosition)
    : m_step(WindowStep(quality < 1 ? 1 : (quality > 4 ? 4 : quality))),
      m_windowsPerPush(windowsPerPush < 1 ? 1 : windowsPerPush),
      m_nextWindow(startPosition) {
    m_core.SetWorkerThreads(threads);
    if (m_core.WorkerThreads() > 1) {
        const std::size_t windows =
            kPreparedWindowsPerThread * static_cast<std::size_t>(m_core.WorkerThreads());
        m_maxPreparedPushes = (windows + static_cast<std::size_t>(m_windowsPerPush) - 1) /
                              static_cast<std::size_t>(m_windowsPerPush);
        m_preparedPushes = m_maxPreparedPushes;
    }
    m_core.SetFormatArray(kAnalysisRate, 1);
    m_core.SetQuality(quality);
    m_core.SetRecognitionThreshold(threshold);
    // A failing push_back is swallowed by the core as any hook's failure; the run is then lost,
    // as it was when the recogniser's handler threw.
    m_core.OnRecognize = [this](SymbolCode code) {
        const RunSpan& span = m_core.ReportedRun();
        m_runs.push_back(
            WindowRun{code, span.firstWindow, span.lastWindow, span.firstWindow, span.lastWindow});
    };
    m_core.StartRecognizeAt(startPosition);
}

void WindowPacer::Record(StateRecord& record) {
    m_core.CaptureRunState(m_coreState);
    RecordCoreState(m_coreState, record);
    record.Add(m_step);
    record.Add(m_windowsPerPush);
    record.Add(m_nextWindow);
    record.AddSequence(m_chunk.data(), m_chunk.size());
    record.Add(m_healthy);
}

std::size_t WindowPacer::ChunkTarget(std::int64_t stop) const noexcept {
    std::int64_t last = m_nextWindow + (m_windowsPerPush - 1) * m_step;
    if (stop >= m_nextWindow && stop < last) last = stop;
    return static_cast<std::size_t>(last + kWindowSamples - m_core.StreamLength());
}

void WindowPacer::Prepare(const std::vector<std::int16_t>& samples, std::size_t at, std::int64_t stop) {
    // The pushes ChunkTarget and Push make from here while the stop stays.
    m_planned.clear();
    std::int64_t next = m_nextWindow;
    std::int64_t length = m_core.StreamLength();
    std::size_t have = m_chunk.size();
    std::size_t used = 0;
    const std::size_t available = samples.size() - at;
    // As many pushes as the last preparations saw pushed before a press moved the stop, twice.
    if (m_prepared.size() >= kMinPreparedPushes) {
        m_preparedPushes = std::clamp(2 * m_preparedNext, kMinPreparedPushes, m_maxPreparedPushes);
    }
    while (m_planned.size() < m_preparedPushes) {
        std::int64_t last = next + (m_windowsPerPush - 1) * m_step;
        if (stop >= next && stop < last) last = stop;
        const auto target = static_cast<std::size_t>(last + kWindowSamples - length);
        if (target - have > available - used) break;
        used += target - have;
        have = 0;
        m_planned.push_back(static_cast<std::int32_t>(target));
        length += static_cast<std::int64_t>(target);
        next = last + m_step;
    }
    m_preparedStop = stop;
    // Where the pushes prepared before agree with these, they stand.
    const std::size_t left = m_prepared.size() - m_preparedNext;
    if (left > 0 &&
        std::equal(m_planned.begin(),
                   m_planned.begin() + static_cast<std::ptrdiff_t>(std::min(left, m_planned.size())),
                   m_prepared.begin() + static_cast<std::ptrdiff_t>(m_preparedNext))) {
        return;
    }
    m_prepared.swap(m_planned);
    m_preparedNext = 0;
    if (m_prepared.size() < kMinPreparedPushes) return;
    m_planSamples.assign(m_chunk.begin(), m_chunk.end());
    m_planSamples.insert(m_planSamples.end(), samples.begin() + static_cast<std::ptrdiff_t>(at),
                         samples.begin() + static_cast<std::ptrdiff_t>(at + used));
    m_core.PrepareBlocks(m_planSamples.data(), m_prepared.data(),
                         static_cast<std::int32_t>(m_prepared.size()));
}

bool WindowPacer::Push(const std::int16_t* block, std::size_t length) {
    const PushResult result = m_core.PushBlock(block, static_cast<std::int32_t>(length));
    m_chunk.clear();
    if (result == PushResult::OutOfMemory || result == PushResult::TooLarge) {
        m_healthy = false;
        return false;
    }
    m_nextWindow = m_core.StreamLength() - m_core.PendingCount() + m_step;
    return true;
}

void WindowPacer::Finish(std::vector<WindowRun>& runs) {
    m_runs.clear();
    // The samples gathered for the next push still complete windows of their own.
    if (!m_chunk.empty() && m_healthy) Push(m_chunk.data(), m_chunk.size());
    m_core.StopRecognize();
    runs = m_runs;
}

}  // namespace dtmf::detail

#include "window_pacer.h"

#include "press_timer.h"

namespace dtmf::detail {

WindowPacer::WindowPacer(std::int32_t quality, std::int32_t threshold, std::int64_t windowsPerPush)
    : m_step(WindowStep(quality < 1 ? 1 : (quality > 4 ? 4 : quality))),
      m_windowsPerPush(windowsPerPush < 1 ? 1 : windowsPerPush) {
    m_core.SetFormatArray(kAnalysisRate, 1);
    m_core.SetQuality(quality);
    m_core.SetRecognitionThreshold(threshold);
    m_core.SetKeyHandler([this](SymbolCode code, const RunSpan& span) {
        m_runs.push_back(
            WindowRun{code, span.firstWindow, span.lastWindow, span.firstWindow, span.lastWindow});
    });
    m_core.StartRecognize();
}

std::size_t WindowPacer::ChunkTarget(std::int64_t stop) const noexcept {
    std::int64_t last = m_nextWindow + (m_windowsPerPush - 1) * m_step;
    if (stop >= m_nextWindow && stop < last) last = stop;
    return static_cast<std::size_t>(last + kWindowSamples - m_core.StreamLength());
}

bool WindowPacer::PushChunk() {
    const PushResult result = m_core.PushBlock(m_chunk.data(), static_cast<std::int32_t>(m_chunk.size()));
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
    if (!m_chunk.empty() && m_healthy) PushChunk();
    m_core.StopRecognize();
    runs = m_runs;
}

}  // namespace dtmf::detail

#include "window_pacer.h"

#include "press_timer.h"

namespace dtmf::detail {

WindowPacer::WindowPacer(std::int32_t quality, std::int32_t threshold)
    : m_step(WindowStep(quality < 1 ? 1 : (quality > 4 ? 4 : quality))),
      m_chunkTarget(static_cast<std::size_t>(kWindowSamples)) {
    m_core.SetFormatArray(kAnalysisRate, 1);
    m_core.SetQuality(quality);
    m_core.SetRecognitionThreshold(threshold);
    m_core.SetKeyHandler([this](SymbolCode code, const RunSpan& span) {
        m_runs.push_back(
            WindowRun{code, span.firstWindow, span.lastWindow, span.firstWindow, span.lastWindow});
    });
    m_core.StartRecognize();
    m_chunk.reserve(m_chunkTarget);
}

bool WindowPacer::PushChunk() {
    const PushResult result = m_core.PushBlock(m_chunk.data(), static_cast<std::int32_t>(m_chunk.size()));
    m_chunk.clear();
    m_chunkTarget = static_cast<std::size_t>(m_step);
    if (result == PushResult::OutOfMemory || result == PushResult::TooLarge) {
        m_healthy = false;
        return false;
    }
    return true;
}

void WindowPacer::Finish(std::vector<WindowRun>& runs) {
    m_runs.clear();
    // A partial step completes no window; the recogniser would analyse none of it.
    m_core.StopRecognize();
    runs = m_runs;
}

}  // namespace dtmf::detail

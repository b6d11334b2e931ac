// Verified mode: the recogniser fed a continuous, gain-staged stream at its analysis rate one
// window at a time; its runs of windows merged where a split left them close together; each
// press checked against the audio before it is reported.
#pragma once

#include <memory>
#include <optional>

#include "analysis_resampler.h"
#include "gain_stage.h"
#include "input_staging.h"
#include "mode_detector.h"
#include "parallel_checks.h"
#include "press_check.h"
#include "sample_history.h"
#include "stereo_fold.h"
#include "window_pacer.h"

namespace dtmf::detail {

// Recogniser settings the verified mode uses when the caller leaves them at 0.
constexpr std::int32_t kVerifiedQuality = 2;
constexpr std::int32_t kVerifiedThreshold = 18;

class VerifiedDetector final : public ModeDetector {
public:
    // `settings` must be valid; its quality and threshold are replaced by the values in use.
    // `startFrame`: the input frame the first frame pushed is, a multiple of StartGrid (a
    // detector started inside its input); positions and times stay those of the whole input.
    explicit VerifiedDetector(DetectorSettings& settings, std::int64_t startFrame = 0);

    // Input frames between the starts a detector may have: there the gain's chunks, the
    // conversion's grid and the recogniser's windows all begin a period, as they do at frame 0.
    static std::int64_t StartGrid(const DetectorSettings& settings) noexcept;
    // Frames a detector started inside its input must hear before it can be in the state of
    // one started at frame 0: the audio the press checks look back over, which is the longest
    // memory of any stage (the gain's is 0.1 s, the recogniser's a window).
    static std::int64_t WarmUpFrames(const DetectorSettings& settings) noexcept;

    DetectorStatus Push(const std::int16_t* samples, std::size_t count,
                        std::vector<KeyPress>& completed) noexcept override;
    DetectorStatus Finish(std::vector<KeyPress>& completed) noexcept override;
    std::int64_t FramesPushed() const noexcept override { return m_history.End(); }
    std::int64_t MaxDelayFrames() const noexcept override;
    void RecordState(StateRecord& record) override;

private:
    void Analyse(std::vector<KeyPress>& completed);
    std::int64_t DecisiveWindow(const WindowRun& run) const noexcept;
    void AfterPush(std::int64_t position, SymbolCode code, std::vector<KeyPress>& completed);
    void TakeRun(const WindowRun& run);
    bool Mergeable(const WindowRun& earlier, const WindowRun& later) const noexcept;
    void Release(std::vector<KeyPress>& completed);
    void Report(const WindowRun& run, std::vector<KeyPress>& completed);
    // The presses of the checks still running, in the order of release (with threads).
    void Collect(std::vector<KeyPress>& completed);
    void CollectAfterFailure(std::vector<KeyPress>& completed) noexcept;

    DetectorSettings m_settings;
    StereoFold m_fold;
    GainStage m_gain;
    AnalysisResampler m_resampler;
    WindowPacer m_pacer;
    SampleHistory m_history;
    PressCheck m_check;
    std::unique_ptr<InputStaging> m_staging;   // null with fewer than three threads
    std::unique_ptr<ParallelChecks> m_checks;  // null with one thread: every press checked at once
    std::int64_t m_mergeGapSamples;
    bool m_finished = false;

    std::vector<float> m_mono;
    std::vector<float> m_staged;
    std::vector<std::int16_t> m_analysis;

    // The press that later runs of its key may still extend, and the runs that came after it.
    std::optional<WindowRun> m_held;
    std::vector<WindowRun> m_queued;
};

}  // namespace dtmf::detail

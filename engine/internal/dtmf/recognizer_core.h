// The recogniser: turns a stream of 16-bit sample blocks into key notifications.
//
// One RecognizerCore holds the whole state of one recogniser. It has no locks and
// is used from one thread at a time; separate recognisers share nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dtmf/convert_rate.h"
#include "dtmf/decision.h"
#include "dtmf/recognizer_results.h"
#include "dtmf/recognizer_settings.h"
#include "dtmf/symbol.h"

namespace dtmf {

// How each window is analysed. Both give identical levels, codes and notifications:
// StepByStep evaluates every weight and rotation factor afresh, exactly as the steps
// of the analysis are written, and serves as the reference and benchmark baseline.
enum class AnalysisMode { Fast, StepByStep };

class RecognizerCore {
public:
    explicit RecognizerCore(AnalysisMode mode = AnalysisMode::Fast);
    virtual ~RecognizerCore();
    RecognizerCore(const RecognizerCore&) = delete;
    RecognizerCore& operator=(const RecognizerCore&) = delete;

    // Notification hook, set by the owner. Called synchronously from PushBlock or
    // StopRecognize with the code of a key press that has ended. Whatever the hook
    // does (including throwing) is ignored by the core.
    std::function<void(SymbolCode)> OnRecognize;

    void StartRecognize() noexcept;
    // For the detector's split decoding, never for the component's clients: starts a run whose
    // stream begins at analysis position `position` (>= 0) of a longer stream, as if the samples
    // before it had been appended already. Windows stay on that stream's grid, at multiples of
    // the window step: samples appended before the first such position are dropped unanalysed.
    // Once the run has decided a window, it gives the notifications the uninterrupted run gives
    // from that window on when both receive the same blocks and have the same state
    // (RunState). Ignored while running.
    void StartRecognizeAt(std::int64_t position) noexcept;
    // The same, for a run whose first block begins at `position` but whose samples matter only
    // from stream position `from` (>= position) on: the samples before `from` are neither
    // converted nor kept, however many blocks they span, and the block that reaches `from` has
    // only its converted values from there on made (in step-by-step mode: the whole block,
    // converted and then cut). Windows stay on the grid of the stream that begins at 0, from the
    // first at or after `from`. A warm-up then costs the samples it keeps, not the whole blocks
    // it begins in. Ignored while running.
    void StartRecognizeAt(std::int64_t position, std::int64_t from) noexcept;
    void StopRecognize() noexcept;
    void SetFormatArray(std::int32_t rate, std::int32_t channels) noexcept;
    std::int32_t ArrayFrequency() const noexcept;
    std::int32_t ArrayChannels() const noexcept;
    void SetRecognitionThreshold(std::int32_t value) noexcept;
    std::int32_t RecognitionThreshold() const noexcept;
    void SetQuality(std::int32_t value) noexcept;
    std::int32_t Quality() const noexcept;

    PushResult PushBlock(const std::int16_t* samples, std::int32_t count) noexcept;

    // Everything the notifications to come depend on, as a value that compares equal between
    // two recognisers exactly when the same blocks give both the same notifications: the
    // settings, the stream position, the pending samples (by their bits) and the held code with
    // its run. What is only cached (analyses kept, segment sums) is left out. For the
    // detector's split decoding, which joins two recognisers where their states are equal.
    struct RunState {
        std::int32_t recognizing = 0;
        std::int32_t rate = 0;
        std::int32_t channels = 0;
        std::int32_t overlap = 0;
        std::int32_t threshold = 0;
        std::int64_t streamLength = 0;
        // Samples before the next loop's first window: from the first pending one on, or, while
        // the samples before `from` (StartRecognizeAt) are still to come, from the stream's end.
        std::int64_t firstWindow = 0;
        SymbolCode lastSymbol = kNoSymbol;
        std::int64_t runFirst = -1;  // -1 unless a code is held
        std::int64_t runLast = -1;
        bool heldReported = false;
        std::vector<std::uint32_t> pendingBits;
        bool operator==(const RunState& other) const noexcept;
    };
    // Throws std::bad_alloc when memory runs out.
    void CaptureRunState(RunState& state) const;

    // Observers for owners and tests.
    bool IsRecognizing() const noexcept;
    SymbolCode LastSymbol() const noexcept;
    std::int32_t PendingCount() const noexcept;
    // Valid inside OnRecognize: where the run being reported lay.
    const RunSpan& ReportedRun() const noexcept;
    // Analysis-rate samples appended since StartRecognize.
    std::int64_t StreamLength() const noexcept;

protected:
    // For the engine's own tests, which make chosen windows decide chosen codes: a recogniser
    // whose windows decide ScriptedDecision(stream position) instead of being analysed, its
    // blocks converted as in the fast mode. The window loop reaches the hook only where it
    // leaves the fast path for the step-by-step analysis anyway, so the fast path pays nothing.
    struct ScriptedWindows {};
    explicit RecognizerCore(ScriptedWindows);
    virtual SymbolCode ScriptedDecision(std::int64_t streamPosition) noexcept;

private:
    enum class Mode { Fast, StepByStep, Scripted };

    // The decision of the last window analysed, kept so that its re-analysis at the
    // start of the next call costs nothing; a new threshold is applied to its levels.
    struct RetainedDecision {
        bool valid = false;
        bool belowFloor = false;
        std::int64_t position = -1;
        std::array<float, kDecisionBinCount> levels{};
    };

    void ResetRun() noexcept;
    bool ReservePending(std::int64_t count) noexcept;
    bool ReserveScratch() noexcept;
    float* PendingSamples() const noexcept { return m_pPending.get() + m_pendingStart; }
    void AnalyseWindows() noexcept;
    void SumSegments(std::int32_t step) noexcept;
    void SumSegmentsUpTo(std::int32_t segments, std::int32_t step) noexcept;
    SymbolCode DecideWindow(std::int32_t pendingPos, std::int64_t streamPos, std::int32_t step) noexcept;
    void Notify(SymbolCode code) noexcept;

    // The component's own names for the settings, the held code and the pending samples, which
    // its owners' documentation uses; the implementation-defined members follow them, named as
    // the rest of the code is (see recognizer_core.cpp).
    std::int32_t m_bRecognizing = 0;
    SymbolCode m_nLastSymbol = kNoSymbol;
    std::int32_t m_lFrequency = 44100;
    std::int32_t m_lChannels = 2;
    std::int32_t m_nPending = 0;
    std::int32_t m_nOverlap = 1 << kDefaultQuality;
    std::int32_t m_lThreshold = kDefaultThreshold;
    // m_nPending samples from m_pendingStart on, in room for m_pendingRoom.
    std::unique_ptr<float[]> m_pPending;
    std::int32_t m_pendingRoom = 0;
    std::int32_t m_pendingStart = 0;
    // The transforms' intermediate values (detail::kPairScratchLength), kept from the first call
    // that analyses a window on. A window's levels are out of it before any notification, so a
    // call from inside the hook may use it while the outer call's loop waits.
    std::unique_ptr<float[]> m_scratch;
    // Pending samples before the first window of a run started inside a stream (StartRecognizeAt);
    // 0 once that window is analysed, and always in runs started at 0.
    std::int32_t m_firstWindow = 0;
    // Stream samples still to come that a run started inside a block does not keep; while there
    // are any, nothing is pending.
    std::int64_t m_unkept = 0;

    Mode m_mode;
    std::uint64_t m_run = 1;          // changes at every start and stop; never 0
    std::uint64_t m_loopRun = 0;      // run whose window loop is on the stack; 0 for none
    bool m_heldReported = false;      // the held code is being delivered already
    std::int64_t m_streamLength = 0;  // analysis-rate samples appended in this run
    std::int64_t m_runFirst = -1;     // stream position of the held code's first window
    std::int64_t m_runLast = -1;      // and of its last window so far
    RunSpan m_reportedRun;
    RetainedDecision m_retained;
    RetainedDecision m_following;  // the window after it, when the two were analysed together
    RateConverter m_converter;
    // Magnitude sums of the pending samples, m_segmentStep each from the first: the floor
    // bound's segments (detail::SegmentMagnitudes), summed as a window loop's windows come to
    // them and kept for the next loop. m_segmentCount are summed; while a loop runs, room is
    // reserved for m_segmentRoom.
    std::vector<float> m_segmentSums;
    std::int32_t m_segmentCount = 0;
    std::int32_t m_segmentRoom = 0;
    std::int32_t m_segmentStep = 0;
};

}  // namespace dtmf

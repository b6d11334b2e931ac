// RecognizerCore: sample intake, window stepping and the symbol-change rule.
//
// Failures. PushBlock computes every size in 64 bits and refuses a block whose
// converted length, or the pending count it would give, leaves the 32-bit range
// (TooLarge). It allocates the room for the new pending samples, and the analysis
// scratch at the first call that analyses a window, before it converts anything, so a
// block that cannot be held costs no conversion, and running out of memory leaves the
// recogniser as it was (OutOfMemory); the fast conversion writes straight into the
// pending samples, and the window loop allocates nothing.
// A format with a rate of 0 or below, or a channel count other than 1 and 2, makes
// PushBlock ignore the block (InvalidFormat). No exception leaves the core; one
// thrown by OnRecognize is swallowed.
//
// Calls from inside OnRecognize. Every start and stop begins a new run (m_run).
//  - A PushBlock whose delivery stopped the recogniser, or stopped and restarted it,
//    returns as soon as the hook returns and touches nothing of the new state.
//  - StartRecognize while running does nothing, inside a delivery or not.
//  - StopRecognize inside a delivery from PushBlock does not deliver the code being
//    delivered a second time, and the window that ended that run is not reported
//    either: its code was never stored.
//  - PushBlock inside a delivery from PushBlock of the same run converts and appends
//    its samples and returns; the outer call, which re-reads the pending count after
//    every window and keeps no pointer into the pending samples across the hook,
//    analyses the windows they complete, in stream order. A PushBlock in a run the
//    hook started anew analyses its own windows at once.
//  - PushBlock inside a delivery from StopRecognize is ignored (the recogniser is
//    already stopped). StartRecognize there leaves a fresh running recogniser, which
//    the outer StopRecognize then leaves alone.
//  - Property writes apply as they always do: the threshold from the next window, the
//    Quality from the next PushBlock, the format from the next block.
#include "dtmf/recognizer_core.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "dtmf/analysis_format.h"
#include "dtmf/convert_rate.h"
#include "dtmf/window_analysis.h"
#include "dtmf/fast_analysis.h"
#include "pending_sink.h"

namespace dtmf {
namespace {

constexpr std::int32_t kMinQuality = 1;
constexpr std::int32_t kMaxQuality = 4;
constexpr std::int32_t kMono = 1;
constexpr std::int32_t kStereo = 2;
constexpr std::int64_t kMaxPending = std::numeric_limits<std::int32_t>::max();
// Pending room a recogniser keeps at the least. Small blocks then append behind the last
// window for many calls before the samples have to move back to the start of the room.
constexpr std::int64_t kMinPendingRoom = 8 * kWindowLength;

// The segment sums of the floor bound for `windows` windows a step apart, from the
// first one's at sums; none when windows is 0.
struct WindowSegments {
    const float* sums = nullptr;
    std::int32_t step = 0;
    std::int32_t windows = 0;
};

bool BelowFloor(const float* samples, const WindowSegments& segments, std::int32_t window) noexcept {
    if (window < segments.windows)
        return detail::CannotReachFloor(samples, segments.sums + window, segments.step);
    return detail::CannotReachFloor(samples);
}

// Decides the floor bound of a window and analyses it if the bound leaves it open. When
// next is given and this window is open, the window after it is taken too: the two are
// analysed side by side if both are open. Returns whether next was filled.
template <typename Decision>
bool AnalyseWindow(const float* samples, Decision& d, const float* nextSamples, Decision* next,
                   float* scratch, const WindowSegments& segments = WindowSegments{}) noexcept {
    d.belowFloor = BelowFloor(samples, segments, 0);
    if (d.belowFloor) return false;
    if (next != nullptr) {
        next->belowFloor = BelowFloor(nextSamples, segments, 1);
        if (!next->belowFloor) {
            detail::DecidingLevelsOfPair(samples, nextSamples, scratch, d.levels, next->levels);
            return true;
        }
    }
    detail::DecidingLevels(samples, scratch, d.levels);
    return next != nullptr;
}

}  // namespace

RecognizerCore::RecognizerCore(AnalysisMode mode)
    : m_mode(mode == AnalysisMode::StepByStep ? Mode::StepByStep : Mode::Fast) {
    if (m_mode == Mode::Fast) (void)detail::Tables();
}

RecognizerCore::RecognizerCore(ScriptedWindows) : m_mode(Mode::Scripted) {}

SymbolCode RecognizerCore::ScriptedDecision(std::int64_t) noexcept { return kNoSymbol; }

RecognizerCore::~RecognizerCore() = default;

void RecognizerCore::ResetRun() noexcept {
    m_nLastSymbol = kNoSymbol;
    m_pPending.reset();
    m_pendingRoom = 0;
    m_pendingStart = 0;
    m_nPending = 0;
    m_streamLength = 0;
    m_firstWindow = 0;
    m_unkept = 0;
    m_runFirst = -1;
    m_runLast = -1;
    m_heldReported = false;
    m_retained = RetainedDecision{};
    m_following = RetainedDecision{};
    m_segmentCount = 0;
    m_segmentRoom = 0;
}

void RecognizerCore::StartRecognize() noexcept {
    if (m_bRecognizing) return;
    ResetRun();
    m_bRecognizing = 1;
    ++m_run;
}

void RecognizerCore::StartRecognizeAt(std::int64_t position) noexcept {
    StartRecognizeAt(position, position);
}

void RecognizerCore::StartRecognizeAt(std::int64_t position, std::int64_t from) noexcept {
    if (m_bRecognizing) return;
    StartRecognize();
    const std::int64_t step = kWindowLength / m_nOverlap;
    const std::int64_t start = std::max<std::int64_t>(0, position);
    const std::int64_t kept = std::max(start, from);
    m_streamLength = start;
    m_unkept = kept - start;
    // The windows of the uninterrupted stream lie at multiples of the step of the Quality the
    // run starts with; the first one at or after `kept` is the first this run can analyse.
    m_firstWindow = static_cast<std::int32_t>((step - kept % step) % step);
}

bool RecognizerCore::RunState::operator==(const RunState& other) const noexcept {
    return recognizing == other.recognizing && rate == other.rate && channels == other.channels &&
           overlap == other.overlap && threshold == other.threshold && streamLength == other.streamLength &&
           firstWindow == other.firstWindow && lastSymbol == other.lastSymbol && runFirst == other.runFirst &&
           runLast == other.runLast && heldReported == other.heldReported && pendingBits == other.pendingBits;
}

void RecognizerCore::CaptureRunState(RunState& state) const {
    state.recognizing = m_bRecognizing;
    state.rate = m_lFrequency;
    state.channels = m_lChannels;
    state.overlap = m_nOverlap;
    state.threshold = m_lThreshold;
    state.streamLength = m_streamLength;
    // Samples not kept are not analysed either: they only move the first window further on.
    state.firstWindow = m_firstWindow + m_unkept;
    state.lastSymbol = m_nLastSymbol;
    // Without a held code the run's bounds are written afresh before any notification reads them.
    const bool held = m_nLastSymbol >= 0;
    state.runFirst = held ? m_runFirst : -1;
    state.runLast = held ? m_runLast : -1;
    state.heldReported = m_heldReported;
    state.pendingBits.resize(static_cast<std::size_t>(m_nPending));
    if (m_nPending > 0) {
        std::memcpy(state.pendingBits.data(), PendingSamples(),
                    static_cast<std::size_t>(m_nPending) * sizeof(float));
    }
}

void RecognizerCore::StopRecognize() noexcept {
    if (!m_bRecognizing) return;
    m_bRecognizing = 0;
    const std::uint64_t run = ++m_run;
    if (m_nLastSymbol >= 0 && !m_heldReported) {
        m_heldReported = true;
        m_reportedRun = RunSpan{m_runFirst, m_runLast, -1};
        Notify(m_nLastSymbol);
        if (m_run != run) return;
    }
    ResetRun();
}

void RecognizerCore::SetFormatArray(std::int32_t rate, std::int32_t channels) noexcept {
    m_lFrequency = rate;
    m_lChannels = channels;
}

std::int32_t RecognizerCore::ArrayFrequency() const noexcept { return m_lFrequency; }
std::int32_t RecognizerCore::ArrayChannels() const noexcept { return m_lChannels; }

void RecognizerCore::SetRecognitionThreshold(std::int32_t value) noexcept {
    m_lThreshold = std::clamp(value, kMinThreshold, kMaxThreshold);
}

std::int32_t RecognizerCore::RecognitionThreshold() const noexcept { return m_lThreshold; }

void RecognizerCore::SetQuality(std::int32_t value) noexcept {
    m_nOverlap = 1 << std::clamp(value, kMinQuality, kMaxQuality);
}

std::int32_t RecognizerCore::Quality() const noexcept {
    std::int32_t quality = 0;
    for (std::int32_t overlap = m_nOverlap; overlap > 1; overlap /= 2) ++quality;
    return quality;
}

bool RecognizerCore::IsRecognizing() const noexcept { return m_bRecognizing != 0; }
SymbolCode RecognizerCore::LastSymbol() const noexcept { return m_nLastSymbol; }
std::int32_t RecognizerCore::PendingCount() const noexcept { return m_nPending; }
const RunSpan& RecognizerCore::ReportedRun() const noexcept { return m_reportedRun; }
std::int64_t RecognizerCore::StreamLength() const noexcept { return m_streamLength; }

void RecognizerCore::Notify(SymbolCode code) noexcept {
    if (!OnRecognize) return;
    try {
        OnRecognize(code);
    } catch (...) {
        // A failing hook must not disturb the stream: the notification is dropped.
    }
}

PushResult RecognizerCore::PushBlock(const std::int16_t* samples, std::int32_t count) noexcept {
    if (!m_bRecognizing) return PushResult::Ignored;
    if (m_lFrequency <= 0 || (m_lChannels != kMono && m_lChannels != kStereo))
        return PushResult::InvalidFormat;
    if (samples == nullptr || count <= 0) return PushResult::Ignored;

    const std::int64_t converted = ConvertedLength(count, m_lFrequency);
    if (converted == 0) return PushResult::Ignored;
    const std::int64_t added = m_lChannels == kMono ? converted : converted / kStereo;
    // Samples at the head of the block that a run started inside it does not keep.
    const std::int64_t unkept = std::min(m_unkept, added);
    const std::int64_t kept = added - unkept;
    if (converted > kMaxPending || kept > kMaxPending - m_nPending) return PushResult::TooLarge;
    // A block wholly before the kept position is only counted. (A block that adds nothing, a
    // stereo block of one value, still goes on to the window loop, as in every run.)
    if (unkept > 0 && kept == 0) {
        m_unkept -= unkept;
        m_streamLength += added;
        return PushResult::Accepted;
    }

    // A delivery from this run's window loop is on the stack: that loop analyses
    // whatever this call appends.
    const bool outerLoopAnalyses = m_loopRun == m_run;
    const std::int64_t newPending = m_nPending + kept;
    if (!ReservePending(newPending)) return PushResult::OutOfMemory;
    if (!outerLoopAnalyses && newPending >= m_firstWindow + kWindowLength && !ReserveScratch())
        return PushResult::OutOfMemory;

    // The first value kept: a frame's first in a stereo block.
    const auto from = static_cast<std::int32_t>(unkept * m_lChannels);
    detail::PendingSink sink(PendingSamples() + m_nPending, m_lChannels, from);
    ConvertStatus status = ConvertStatus::Ok;
    if (m_mode != Mode::StepByStep) {
        status = unkept == 0 ? m_converter.Convert(samples, count, m_lFrequency, sink, kMaxPending)
                             : m_converter.ConvertFrom(samples, count, m_lFrequency, from, sink, kMaxPending);
    } else {
        std::vector<std::int16_t> block;
        status = ConvertRateStepByStep(samples, count, m_lFrequency, block, kMaxPending);
        if (status == ConvertStatus::Ok)
            sink.Take(from, block.data() + from, static_cast<std::int32_t>(block.size()) - from);
    }
    switch (status) {
        case ConvertStatus::Ok:
            break;
        case ConvertStatus::NoOutput:
            return PushResult::Ignored;
        case ConvertStatus::TooLarge:
            return PushResult::TooLarge;
        case ConvertStatus::OutOfMemory:
            return PushResult::OutOfMemory;
    }
    m_unkept -= unkept;
    m_nPending = static_cast<std::int32_t>(newPending);
    m_streamLength += added;

    if (outerLoopAnalyses || m_nPending < m_firstWindow + kWindowLength) return PushResult::Accepted;
    AnalyseWindows();
    return PushResult::Accepted;
}

bool RecognizerCore::ReservePending(std::int64_t count) noexcept {
    if (m_pendingStart + count <= m_pendingRoom) return true;
    const std::size_t bytes = static_cast<std::size_t>(m_nPending) * sizeof(float);
    if (count <= m_pendingRoom) {
        if (m_nPending > 0) std::memmove(m_pPending.get(), PendingSamples(), bytes);
        m_pendingStart = 0;
        return true;
    }
    // Left uninitialised: every sample is written by the conversion before it is read.
    const std::int64_t size = std::max(count, kMinPendingRoom);
    std::unique_ptr<float[]> room;
    try {
        room.reset(new float[static_cast<std::size_t>(size)]);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (m_nPending > 0) std::memcpy(room.get(), PendingSamples(), bytes);
    m_pPending = std::move(room);
    m_pendingRoom = static_cast<std::int32_t>(size);
    m_pendingStart = 0;
    return true;
}

bool RecognizerCore::ReserveScratch() noexcept {
    if (m_scratch) return true;
    // Left uninitialised: the analysis writes every value before it reads it.
    try {
        m_scratch.reset(new float[detail::kPairScratchLength]);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void RecognizerCore::AnalyseWindows() noexcept {
    const std::uint64_t run = m_run;
    const std::uint64_t enclosingLoop = m_loopRun;
    m_loopRun = run;
    const std::int32_t step = kWindowLength / m_nOverlap;
    // The segments lie on the pending samples' own step grid, which the first windows of a run
    // started inside a stream are off: those windows sum their bounds themselves.
    if (m_firstWindow == 0) {
        SumSegments(step);
    } else {
        m_segmentCount = 0;
        m_segmentRoom = 0;
    }
    std::int32_t pos = m_firstWindow;
    m_firstWindow = 0;
    // m_nPending is re-read every time: a delivery may append to it.
    for (; pos <= m_nPending - kWindowLength; pos += step) {
        const std::int64_t streamPos = m_streamLength - m_nPending + pos;
        const SymbolCode code = DecideWindow(pos, streamPos, step);
        if (m_nLastSymbol >= 0 && code != m_nLastSymbol) {
            m_heldReported = true;
            m_reportedRun = RunSpan{m_runFirst, m_runLast, streamPos};
            Notify(m_nLastSymbol);
            if (m_run != run) {
                m_loopRun = enclosingLoop;
                return;
            }
        }
        if (code != m_nLastSymbol) m_runFirst = streamPos;
        m_runLast = streamPos;
        m_nLastSymbol = code;
        m_heldReported = false;
    }
    m_loopRun = enclosingLoop;
    // The samples before the last window are done with; the rest moves back to the start of
    // the room only when a later block needs the space (ReservePending).
    const std::int32_t last = pos - step;
    m_pendingStart += last;
    m_nPending -= last;
    // The sums of the segments from there on serve the next call's first windows, which would
    // otherwise sum them again. Sums exist only in loops that began on the grid, so that
    // `last` is a whole number of segments.
    const std::int32_t done = m_segmentCount > 0 ? last / step : 0;
    const std::int32_t kept = std::max(0, m_segmentCount - done);
    if (kept > 0) {
        std::memmove(m_segmentSums.data(), m_segmentSums.data() + done,
                     static_cast<std::size_t>(kept) * sizeof(float));
    }
    m_segmentCount = kept;
    m_segmentRoom = 0;
}

void RecognizerCore::SumSegments(std::int32_t step) noexcept {
    // The last loop's sums of the pending samples are still theirs if the step is the same.
    const std::int32_t kept = m_segmentStep == step ? m_segmentCount : 0;
    m_segmentCount = 0;
    m_segmentRoom = 0;
    if (m_mode != Mode::Fast || step < detail::kMinSegment || step > detail::kMaxSegment) return;
    const std::int32_t count = m_nPending / step;
    try {
        if (m_segmentSums.size() < static_cast<std::size_t>(count))
            m_segmentSums.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return;  // every window's bound is then summed over the window itself
    } catch (const std::length_error&) {
        return;
    }
    m_segmentRoom = count;
    m_segmentCount = kept;
    m_segmentStep = step;
}

void RecognizerCore::SumSegmentsUpTo(std::int32_t segments, std::int32_t step) noexcept {
    if (m_segmentCount >= segments) return;
    // A few windows ahead at a time, so that the samples are still in the cache when
    // the windows' transforms read them.
    constexpr std::int32_t kSegmentsAhead = 16;
    const std::int32_t end = std::min({segments + kSegmentsAhead, m_segmentRoom, m_nPending / step});
    if (end <= m_segmentCount) return;
    detail::SegmentMagnitudes(PendingSamples() + static_cast<std::ptrdiff_t>(m_segmentCount) * step, step,
                              end - m_segmentCount, m_segmentSums.data() + m_segmentCount);
    m_segmentCount = end;
}

SymbolCode RecognizerCore::DecideWindow(std::int32_t pendingPos, std::int64_t streamPos,
                                        std::int32_t step) noexcept {
    float* scratch = m_scratch.get();
    const float* samples = PendingSamples() + pendingPos;
    if (m_mode != Mode::Fast) {
        if (m_mode == Mode::Scripted) return ScriptedDecision(streamPos);
        std::copy(samples, samples + kWindowLength, scratch);
        ApplyHannWindow(scratch, kWindowLength);
        FastHartleyTransform(scratch, kWindowLength);
        LevelSpectrum(scratch, kWindowLength);
        return DetectSymbol(scratch, kWindowLength, m_lThreshold);
    }
    // Within a run the samples at a stream position never change, so a window seen
    // before (the retained one) needs no second analysis.
    if ((!m_retained.valid || m_retained.position != streamPos) && m_following.valid &&
        m_following.position == streamPos) {
        m_retained = m_following;
    }
    if (!m_retained.valid || m_retained.position != streamPos) {
        m_retained.valid = true;
        m_retained.position = streamPos;
        // The next window is analysed with this one when its samples are here already.
        const bool pair = pendingPos + step <= m_nPending - kWindowLength;
        m_following.valid = false;
        // Segments of the pending samples the loop began with: a delivery may append more.
        WindowSegments segments;
        const std::int32_t first = pendingPos / step;
        SumSegmentsUpTo(first + kWindowLength / step + 1, step);
        segments.windows = std::max(0, m_segmentCount - first - kWindowLength / step + 1);
        if (segments.windows > 0) {
            segments.sums = m_segmentSums.data() + first;
            segments.step = step;
        }
        if (AnalyseWindow(samples, m_retained, samples + step, pair ? &m_following : nullptr, scratch,
                          segments)) {
            m_following.valid = true;
            m_following.position = streamPos + step;
        }
    }
    if (m_retained.belowFloor) return kNoSymbol;
    return DetectSymbolFromBins(m_retained.levels, m_lThreshold);
}

}  // namespace dtmf

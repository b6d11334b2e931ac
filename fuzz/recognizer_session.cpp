#include "recognizer_session.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <stdexcept>

#include "block_source.h"
#include "dtmf/analysis_format.h"
#include "dtmf/convert_rate.h"
#include "dtmf/decision.h"
#include "fuzz_check.h"

namespace dtmf_fuzz {
namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// Bounds that keep one input cheap, so that the fuzzer makes many executions: at Quality 1 an
// input converts at most 0.37 s of audio, room for a key, its end and a few block boundaries;
// every decision the recogniser makes shows within that many windows.
constexpr std::int32_t kMaxOperations = 96;
constexpr std::int32_t kMaxBlockElements = 12000;
constexpr std::int32_t kMaxHookBlockElements = 8192;
constexpr std::int32_t kMaxHookDepth = 3;
constexpr std::int64_t kConvertedSampleBudget = std::int64_t{1} << 15;
constexpr std::int64_t kWindowBudget = 20;
// The step-by-step twin costs a few hundred microseconds per window, more under the sanitizers.
constexpr std::int64_t kDifferentialWindowBudget = 12;

// A converted block longer than this cannot be counted in 32 bits, so the recogniser
// must refuse it; blocks that long are pushed only to see that refusal.
constexpr std::int64_t kUnholdableLength = kInt32Max;
// At 1 Hz this many elements convert to some 92 billion samples.
constexpr std::int32_t kMaxOversizedElements = 1 << 20;

constexpr std::int32_t kMinQuality = 1;
constexpr std::int32_t kMaxQuality = 4;
constexpr dtmf::SymbolCode kHighestSymbol = dtmf::kSymbolD;
// Between calls at most one window plus one step (at most half a window) is pending.
constexpr std::int32_t kMaxPendingBetweenCalls = dtmf::kWindowLength - 1 + dtmf::kWindowLength / 2;
constexpr std::int32_t kMono = 1;
constexpr std::int32_t kStereo = 2;

// Every offered rate, rates so low that a block converts to billions of samples, rates
// so high that it converts to nothing, and rates outside the valid range.
constexpr std::array<std::int32_t, 22> kInterestingRates = {
    1,     2,     7,     100,   1000,  6000,  8000,   11025, 12000, 16000,     22050,
    24000, 32000, 44100, 48000, 88200, 96000, 192000, 0,     -1,    kInt32Max, kInt32Min};
constexpr std::array<std::int32_t, 7> kInterestingChannels = {kMono, kStereo, 0, -1, 3, kInt32Max, kInt32Min};
constexpr std::int32_t kInitialRate = 44100;

// Push first: the byte that most often runs out or is zero then does the most work.
enum class Operation : std::uint8_t {
    Push,
    SetFormat,
    SetThreshold,
    SetQuality,
    Start,
    Stop,
    PushOversized,
    PushNegativeCount,
    kMaxValue = PushNegativeCount
};

// What a notification does with the recogniser that raised it.
enum class HookAction : std::uint8_t {
    None,
    Stop,
    Start,
    Restart,
    Push,
    SetThreshold,
    SetQuality,
    SetFormat,
    ThrowException,
    ThrowValue,
    // A block in a run the hook began itself is analysed at once, so its notifications
    // nest inside this one.
    RestartThenPush,
    StartThenPush,
    kMaxValue = StartThenPush
};

template <std::size_t N>
std::int32_t ConsumeFromTableOrAny(FuzzedDataProvider& data, const std::array<std::int32_t, N>& table) {
    if (data.ConsumeBool()) {
        return table[data.ConsumeIntegralInRange<std::size_t>(0, N - 1)];
    }
    return data.ConsumeIntegral<std::int32_t>();
}

bool IsValidFormat(std::int32_t rate, std::int32_t channels) noexcept {
    return rate > 0 && (channels == kMono || channels == kStereo);
}

// Samples a block adds to the pending ones: stereo folds pairs and drops an odd last value.
std::int64_t AppendedSamples(std::int64_t converted, std::int32_t channels) noexcept {
    return channels == kStereo ? converted / 2 : converted;
}

std::int64_t WindowsFor(std::int64_t pending, std::int32_t step) noexcept {
    return pending < dtmf::kWindowLength ? 0 : (pending - dtmf::kWindowLength) / step + 1;
}

bool IsKnownResult(dtmf::PushResult result) noexcept {
    switch (result) {
        case dtmf::PushResult::Accepted:
        case dtmf::PushResult::Ignored:
        case dtmf::PushResult::InvalidFormat:
        case dtmf::PushResult::TooLarge:
        case dtmf::PushResult::OutOfMemory:
            return true;
    }
    return false;
}

bool SameRun(const dtmf::RunSpan& a, const dtmf::RunSpan& b) noexcept {
    return a.firstWindow == b.firstWindow && a.lastWindow == b.lastWindow && a.endingWindow == b.endingWindow;
}

const std::vector<std::int16_t>& SilentElements() {
    static const std::vector<std::int16_t> silence(static_cast<std::size_t>(kMaxOversizedElements), 0);
    return silence;
}

// Keeps the hook depth right when a hook leaves by an exception.
class DepthGuard {
public:
    explicit DepthGuard(std::int32_t& depth) noexcept : m_depth(depth) { ++m_depth; }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    std::int32_t& m_depth;
};

}  // namespace

RecognizerSession::RecognizerSession(FuzzedDataProvider& data, SessionOptions options)
    : m_data(data),
      m_core(std::make_unique<dtmf::RecognizerCore>(dtmf::AnalysisMode::Fast)),
      m_budget{kConvertedSampleBudget, options.differential ? kDifferentialWindowBudget : kWindowBudget} {
    m_core->OnRecognize = [this](dtmf::SymbolCode code) { OnNotification(code); };
    if (options.differential) {
        m_twin = std::make_unique<dtmf::RecognizerCore>(dtmf::AnalysisMode::StepByStep);
        m_twin->OnRecognize = [this](dtmf::SymbolCode code) { OnTwinNotification(code); };
    }
    m_rate = m_core->ArrayFrequency();
    m_channels = m_core->ArrayChannels();

    // A new recogniser: stopped, 44100 Hz stereo, Quality 1, threshold 24 dB.
    const Observed initial = Observe(*m_core);
    FUZZ_CHECK(!initial.recognizing && initial.lastSymbol == dtmf::kNoSymbol && initial.pending == 0);
    FUZZ_CHECK(m_rate == kInitialRate && m_channels == kStereo);
    FUZZ_CHECK(m_core->Quality() == dtmf::kDefaultQuality &&
               m_core->RecognitionThreshold() == dtmf::kDefaultThreshold);
    if (options.startRunning) {
        Start();
    }
}

RecognizerSession::~RecognizerSession() {
    // Destroying a recogniser that holds a key drops it silently.
    m_destroying = true;
    m_core.reset();
    m_twin.reset();
}

void RecognizerSession::Run() {
    for (std::int32_t i = 0; i < kMaxOperations && m_data.remaining_bytes() > 0; ++i) {
        PerformOperation();
        CheckInvariants(*m_core);
        if (m_twin) {
            CheckInvariants(*m_twin);
            CheckTwinAgrees();
        }
    }
    // Either stop, which reports a held key, or leave the recogniser running for the destructor.
    if (m_data.ConsumeBool() || m_twin) {
        Stop();
        CheckInvariants(*m_core);
        if (m_twin) {
            CheckTwinAgrees();
        }
    }
}

RecognizerSession::Observed RecognizerSession::Observe(const dtmf::RecognizerCore& core) noexcept {
    return {core.IsRecognizing(), core.LastSymbol(), core.PendingCount(), core.StreamLength()};
}

bool RecognizerSession::SameState(const Observed& a, const Observed& b) noexcept {
    return a.recognizing == b.recognizing && a.lastSymbol == b.lastSymbol && a.pending == b.pending &&
           a.streamLength == b.streamLength;
}

void RecognizerSession::PerformOperation() {
    switch (m_data.ConsumeEnum<Operation>()) {
        case Operation::SetFormat: {
            const std::int32_t rate = ConsumeFromTableOrAny(m_data, kInterestingRates);
            SetFormat(rate, ConsumeFromTableOrAny(m_data, kInterestingChannels));
            break;
        }
        case Operation::SetThreshold:
            SetThreshold(m_data.ConsumeIntegral<std::int32_t>());
            break;
        case Operation::SetQuality:
            SetQuality(m_data.ConsumeIntegral<std::int32_t>());
            break;
        case Operation::Start:
            Start();
            break;
        case Operation::Stop:
            Stop();
            break;
        case Operation::Push:
            Push(kMaxBlockElements);
            break;
        case Operation::PushOversized:
            PushOversized();
            break;
        case Operation::PushNegativeCount:
            PushChecked(SilentElements().data(), m_data.ConsumeIntegralInRange<std::int32_t>(kInt32Min, -1));
            break;
    }
}

void RecognizerSession::PerformHookAction() {
    const HookAction action = m_data.ConsumeEnum<HookAction>();
    // A throwing hook changes nothing, so every check of the interrupted call still holds.
    if (action != HookAction::None && action != HookAction::ThrowException &&
        action != HookAction::ThrowValue) {
        ++m_reentrantActions;
    }
    switch (action) {
        case HookAction::None:
            break;
        case HookAction::Stop:
            Stop();
            break;
        case HookAction::Start:
            Start();
            break;
        case HookAction::Restart:
            Stop();
            Start();
            break;
        case HookAction::Push:
            Push(kMaxHookBlockElements);
            break;
        case HookAction::SetThreshold:
            SetThreshold(m_data.ConsumeIntegral<std::int32_t>());
            break;
        case HookAction::SetQuality:
            SetQuality(m_data.ConsumeIntegral<std::int32_t>());
            break;
        case HookAction::SetFormat: {
            const std::int32_t rate = ConsumeFromTableOrAny(m_data, kInterestingRates);
            SetFormat(rate, ConsumeFromTableOrAny(m_data, kInterestingChannels));
            break;
        }
        case HookAction::RestartThenPush:
            Stop();
            Start();
            Push(kMaxHookBlockElements);
            break;
        case HookAction::StartThenPush:
            Start();
            Push(kMaxHookBlockElements);
            break;
        case HookAction::ThrowException:
            throw std::runtime_error("notification sink failed");
        case HookAction::ThrowValue:
            throw static_cast<int>(action);
    }
}

void RecognizerSession::SetFormat(std::int32_t rate, std::int32_t channels) {
    m_rate = rate;
    m_channels = channels;
    for (dtmf::RecognizerCore* core : {m_core.get(), m_twin.get()}) {
        if (core != nullptr) {
            core->SetFormatArray(rate, channels);
            // Stored as given, valid or not.
            FUZZ_CHECK(core->ArrayFrequency() == rate && core->ArrayChannels() == channels);
        }
    }
}

void RecognizerSession::SetThreshold(std::int32_t value) {
    for (dtmf::RecognizerCore* core : {m_core.get(), m_twin.get()}) {
        if (core != nullptr) {
            core->SetRecognitionThreshold(value);
            FUZZ_CHECK(core->RecognitionThreshold() ==
                       std::clamp(value, dtmf::kMinThreshold, dtmf::kMaxThreshold));
        }
    }
}

void RecognizerSession::SetQuality(std::int32_t value) {
    for (dtmf::RecognizerCore* core : {m_core.get(), m_twin.get()}) {
        if (core != nullptr) {
            core->SetQuality(value);
            FUZZ_CHECK(core->Quality() == std::clamp(value, kMinQuality, kMaxQuality));
        }
    }
}

void RecognizerSession::Start() {
    for (dtmf::RecognizerCore* core : {m_core.get(), m_twin.get()}) {
        if (core == nullptr) {
            continue;
        }
        const Observed before = Observe(*core);
        core->StartRecognize();
        const Observed after = Observe(*core);
        const bool started = after.recognizing && after.lastSymbol == dtmf::kNoSymbol && after.pending == 0 &&
                             after.streamLength == 0;
        if (before.recognizing) {
            // A second start keeps the pending samples and a held key.
            FUZZ_CHECK(SameState(before, after));
        } else if (m_calls.empty()) {
            FUZZ_CHECK(started);
        } else {
            // Inside a delivery from StopRecognize the recogniser may refuse to start.
            FUZZ_CHECK(started || SameState(before, after));
        }
        if (core == m_core.get() && !before.recognizing) {
            m_havePreviousRun = false;
        }
    }
}

void RecognizerSession::Stop() {
    const Observed before = Observe(*m_core);
    const std::size_t notificationsBefore = m_notifications.size();
    const std::uint64_t actionsBefore = m_reentrantActions;
    m_calls.push_back(Call::Stop);
    m_core->StopRecognize();
    m_calls.pop_back();
    m_havePreviousRun = false;

    const Observed after = Observe(*m_core);
    const std::size_t added = m_notifications.size() - notificationsBefore;
    // The held key comes first; a hook that starts a new run may add notifications of its own.
    FUZZ_CHECK(added == 0 || m_notifications[notificationsBefore].code == before.lastSymbol);
    FUZZ_CHECK(added <= 1 || m_reentrantActions != actionsBefore);
    if (!before.recognizing) {
        // Stopping a stopped recogniser changes nothing, also inside a delivery from
        // StopRecognize, where the state is not yet reset.
        FUZZ_CHECK(SameState(before, after) && added == 0);
    } else if (m_reentrantActions == actionsBefore) {
        FUZZ_CHECK(!after.recognizing && after.lastSymbol == dtmf::kNoSymbol && after.pending == 0);
        // A held key is reported exactly once. Inside a delivery the key being delivered
        // is already reported, so a stop there may add nothing.
        FUZZ_CHECK(!m_calls.empty() || added == (before.lastSymbol >= 0 ? 1u : 0u));
    }
    if (m_twin) {
        m_twin->StopRecognize();
    }
}

void RecognizerSession::Push(std::int32_t maxElements) {
    const std::int32_t wanted = m_data.ConsumeIntegralInRange<std::int32_t>(0, maxElements);
    const std::int32_t count = FitToBudget(wanted);
    const std::vector<std::int16_t> block = MakeBlock(m_data, count, m_rate, m_channels);
    PushChecked(block.data(), count);
}

void RecognizerSession::PushOversized() {
    const std::int32_t count = m_data.ConsumeIntegralInRange<std::int32_t>(1, kMaxOversizedElements);
    // Only blocks the recogniser must refuse: anything smaller would be converted, slowly.
    if (IsValidFormat(m_rate, m_channels) && dtmf::ConvertedLength(count, m_rate) > kUnholdableLength) {
        PushChecked(SilentElements().data(), count);
    }
}

std::int32_t RecognizerSession::FitToBudget(std::int32_t count) const noexcept {
    if (!m_core->IsRecognizing() || !IsValidFormat(m_rate, m_channels)) {
        return count;
    }
    const auto fits = [this](std::int32_t elements) {
        const std::int64_t converted = dtmf::ConvertedLength(elements, m_rate);
        const std::int64_t pending = m_core->PendingCount() + AppendedSamples(converted, m_channels);
        return converted <= m_budget.convertedSamples &&
               WindowsFor(pending, dtmf::WindowStep(m_core->Quality())) <= m_budget.windows;
    };
    while (count > 0 && !fits(count)) {
        count /= 2;
    }
    return count;
}

void RecognizerSession::ChargeBudget(std::int32_t count) noexcept {
    const std::int64_t converted = dtmf::ConvertedLength(count, m_rate);
    const std::int64_t pending = m_core->PendingCount() + AppendedSamples(converted, m_channels);
    m_budget.convertedSamples -= std::min(converted, m_budget.convertedSamples);
    m_budget.windows -= std::min(WindowsFor(pending, dtmf::WindowStep(m_core->Quality())), m_budget.windows);
}

void RecognizerSession::PushChecked(const std::int16_t* samples, std::int32_t count) {
    const std::int32_t rate = m_rate;
    const std::int32_t channels = m_channels;
    const std::int32_t step = dtmf::WindowStep(m_core->Quality());
    const bool nestedInPush = std::find(m_calls.begin(), m_calls.end(), Call::Push) != m_calls.end();
    const Observed before = Observe(*m_core);
    const std::size_t notificationsBefore = m_notifications.size();
    const std::size_t twinNotificationsBefore = m_twinNotifications.size();
    const std::uint64_t actionsBefore = m_reentrantActions;
    const std::int64_t converted = count > 0 && rate > 0 ? dtmf::ConvertedLength(count, rate) : 0;
    if (before.recognizing && IsValidFormat(rate, channels) && converted <= kUnholdableLength) {
        ChargeBudget(count);
    }

    m_calls.push_back(Call::Push);
    const dtmf::PushResult result = m_core->PushBlock(samples, count);
    m_calls.pop_back();

    FUZZ_CHECK(IsKnownResult(result));
    const Observed after = Observe(*m_core);
    const std::size_t added = m_notifications.size() - notificationsBefore;
    const bool unchanged = SameState(before, after) && added == 0;
    const bool stereoSingleValue = channels == kStereo && converted == 1;

    if (!before.recognizing) {
        FUZZ_CHECK(result == dtmf::PushResult::Ignored && unchanged);
    } else if (count <= 0) {
        FUZZ_CHECK((result == dtmf::PushResult::Ignored || result == dtmf::PushResult::InvalidFormat) &&
                   unchanged);
    } else if (!IsValidFormat(rate, channels)) {
        FUZZ_CHECK(result == dtmf::PushResult::InvalidFormat && unchanged);
    } else if (converted == 0) {
        FUZZ_CHECK(result == dtmf::PushResult::Ignored && unchanged);
    } else if (converted > kUnholdableLength) {
        FUZZ_CHECK((result == dtmf::PushResult::TooLarge || result == dtmf::PushResult::OutOfMemory) &&
                   unchanged);
    } else if (result == dtmf::PushResult::OutOfMemory) {
        FUZZ_CHECK(unchanged);
    } else if (result == dtmf::PushResult::Ignored) {
        // A nested block may be turned away; a stereo block of one converted value adds nothing.
        FUZZ_CHECK(nestedInPush || stereoSingleValue);
        FUZZ_CHECK(stereoSingleValue || unchanged);
    } else {
        FUZZ_CHECK(result == dtmf::PushResult::Accepted);
        if (!nestedInPush && m_reentrantActions == actionsBefore) {
            // The windows analysed, and what stays pending, follow from the counts alone.
            const std::int64_t pending = before.pending + AppendedSamples(converted, channels);
            const std::int64_t windows = WindowsFor(pending, step);
            const std::int64_t retained = windows == 0 ? pending : pending - (windows - 1) * step;
            FUZZ_CHECK(after.recognizing);
            FUZZ_CHECK(after.streamLength == before.streamLength + AppendedSamples(converted, channels));
            FUZZ_CHECK(after.pending == retained);
            FUZZ_CHECK(static_cast<std::int64_t>(added) <= windows);
            FUZZ_CHECK(windows > 0 || after.lastSymbol == before.lastSymbol);
        }
    }

    if (m_twin) {
        const dtmf::PushResult twinResult = m_twin->PushBlock(samples, count);
        FUZZ_CHECK(twinResult == result);
        FUZZ_CHECK(m_twinNotifications.size() - twinNotificationsBefore == added);
    }
}

void RecognizerSession::OnNotification(dtmf::SymbolCode code) {
    FUZZ_CHECK(!m_destroying);
    // Only PushBlock and StopRecognize notify, and only while they run.
    FUZZ_CHECK(!m_calls.empty());
    FUZZ_CHECK(code >= 0 && code <= kHighestSymbol);
    // The ended code is still the last symbol while it is reported.
    FUZZ_CHECK(m_core->LastSymbol() == code);

    const dtmf::RunSpan run = m_core->ReportedRun();
    const std::int64_t streamLength = m_core->StreamLength();
    FUZZ_CHECK(run.firstWindow >= 0 && run.firstWindow <= run.lastWindow);
    FUZZ_CHECK(run.lastWindow + dtmf::kWindowLength <= streamLength);
    if (m_calls.back() == Call::Stop) {
        FUZZ_CHECK(!m_core->IsRecognizing() && run.endingWindow == -1);
    } else {
        FUZZ_CHECK(m_core->IsRecognizing());
        FUZZ_CHECK(run.endingWindow >= run.lastWindow &&
                   run.endingWindow + dtmf::kWindowLength <= streamLength);
    }
    // Runs follow each other: a run begins no earlier than the window that ended the one before.
    if (m_havePreviousRun && m_reentrantActions == 0) {
        FUZZ_CHECK(run.firstWindow >= m_previousRun.endingWindow);
    }
    m_previousRun = run;
    m_havePreviousRun = true;
    m_notifications.push_back({code, run});

    if (!m_twin && m_hookDepth < kMaxHookDepth) {
        const DepthGuard depth(m_hookDepth);
        PerformHookAction();
    }
}

void RecognizerSession::OnTwinNotification(dtmf::SymbolCode code) {
    FUZZ_CHECK(!m_destroying);
    FUZZ_CHECK(code >= 0 && code <= kHighestSymbol);
    FUZZ_CHECK(m_twin->LastSymbol() == code);
    m_twinNotifications.push_back({code, m_twin->ReportedRun()});
}

void RecognizerSession::CheckInvariants(const dtmf::RecognizerCore& core) const {
    FUZZ_CHECK(core.ArrayFrequency() == m_rate && core.ArrayChannels() == m_channels);
    const std::int32_t threshold = core.RecognitionThreshold();
    FUZZ_CHECK(threshold >= dtmf::kMinThreshold && threshold <= dtmf::kMaxThreshold);
    FUZZ_CHECK(core.Quality() >= kMinQuality && core.Quality() <= kMaxQuality);
    const Observed state = Observe(core);
    FUZZ_CHECK(state.lastSymbol >= dtmf::kNoSymbol && state.lastSymbol <= kHighestSymbol);
    FUZZ_CHECK(state.pending >= 0 && state.pending <= kMaxPendingBetweenCalls);
    if (state.recognizing) {
        FUZZ_CHECK(state.pending <= state.streamLength);
    } else {
        FUZZ_CHECK(state.lastSymbol == dtmf::kNoSymbol && state.pending == 0);
    }
}

void RecognizerSession::CheckTwinAgrees() const {
    FUZZ_CHECK(SameState(Observe(*m_core), Observe(*m_twin)));
    FUZZ_CHECK(m_notifications.size() == m_twinNotifications.size());
    for (std::size_t i = 0; i < m_notifications.size(); ++i) {
        FUZZ_CHECK(m_notifications[i].code == m_twinNotifications[i].code);
        FUZZ_CHECK(SameRun(m_notifications[i].run, m_twinNotifications[i].run));
    }
}

}  // namespace dtmf_fuzz

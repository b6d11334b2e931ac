// One fuzz input played against one recogniser: a sequence of operations decoded from
// the input, each followed by the checks that hold whatever the input was.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "dtmf/recognizer_core.h"

namespace dtmf_fuzz {

struct SessionOptions {
    // A StepByStep twin receives the same operations and must agree on every result,
    // state and notification; the hook then never calls back.
    bool differential = false;
    // Start before the first operation, so that short inputs already reach the windows.
    bool startRunning = true;
};

class RecognizerSession {
public:
    RecognizerSession(FuzzedDataProvider& data, SessionOptions options);
    ~RecognizerSession();
    RecognizerSession(const RecognizerSession&) = delete;
    RecognizerSession& operator=(const RecognizerSession&) = delete;

    void Run();

private:
    enum class Call { Push, Stop };

    struct Notification {
        dtmf::SymbolCode code;
        dtmf::RunSpan run;
    };

    struct Observed {
        bool recognizing;
        dtmf::SymbolCode lastSymbol;
        std::int32_t pending;
        std::int64_t streamLength;
    };

    struct Budget {
        std::int64_t convertedSamples;
        std::int64_t windows;
    };

    static Observed Observe(const dtmf::RecognizerCore& core) noexcept;
    static bool SameState(const Observed& a, const Observed& b) noexcept;

    void PerformOperation();
    void PerformHookAction();

    void SetFormat(std::int32_t rate, std::int32_t channels);
    void SetThreshold(std::int32_t value);
    void SetQuality(std::int32_t value);
    void Start();
    void Stop();
    void Push(std::int32_t maxElements);
    void PushOversized();
    void PushChecked(const std::int16_t* samples, std::int32_t count);

    std::int32_t FitToBudget(std::int32_t count) const noexcept;
    void ChargeBudget(std::int32_t count) noexcept;

    void OnNotification(dtmf::SymbolCode code);
    void OnTwinNotification(dtmf::SymbolCode code);
    void CheckInvariants(const dtmf::RecognizerCore& core) const;
    void CheckTwinAgrees() const;

    FuzzedDataProvider& m_data;
    std::unique_ptr<dtmf::RecognizerCore> m_core;
    std::unique_ptr<dtmf::RecognizerCore> m_twin;
    std::vector<Notification> m_notifications;
    std::vector<Notification> m_twinNotifications;
    std::vector<Call> m_calls;  // the core calls in progress, innermost last
    Budget m_budget;
    std::int32_t m_rate;
    std::int32_t m_channels;
    std::int32_t m_hookDepth = 0;
    // Counts callbacks that changed the recogniser from inside a notification; while it
    // moves, only the checks that hold for any reentrant use apply.
    std::uint64_t m_reentrantActions = 0;
    // Set while the recogniser is destroyed, which must notify nothing.
    bool m_destroying = false;
    // The run of the previous notification in this run of the recogniser, for ordering.
    bool m_havePreviousRun = false;
    dtmf::RunSpan m_previousRun;
};

}  // namespace dtmf_fuzz

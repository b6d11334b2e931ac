// What the recogniser reports: the outcome of a pushed block and where a reported key lay.
#pragma once

#include <cstdint>

namespace dtmf {

// Outcome of one PushBlock call. The COM layer maps OutOfMemory to E_OUTOFMEMORY;
// every other outcome is success to a client.
enum class PushResult {
    Accepted,       // samples appended; windows analysed when enough were pending
    Ignored,        // stopped, empty block, or a conversion that yields nothing
    InvalidFormat,  // rate <= 0 or a channel count other than 1 and 2: block ignored
    TooLarge,       // the converted block could not be held: nothing changed
    OutOfMemory,    // memory ran out: nothing changed
};

// Where a reported run of windows lay, in analysis-rate samples (88200 Hz) counted
// from the first sample after StartRecognize. A window at position p covers the
// samples p to p + 4095.
struct RunSpan {
    std::int64_t firstWindow = -1;   // first window that decided the reported code
    std::int64_t lastWindow = -1;    // last window that decided it
    std::int64_t endingWindow = -1;  // window that decided otherwise; -1 when StopRecognize reports the run
    // When a new threshold makes the re-analysed retained window end a run, that window
    // is both the run's last and its ending window.
};

}  // namespace dtmf

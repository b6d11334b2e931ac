// The termination signals a user or a system sends (interrupt, hang-up, TERM) stop the work
// instead of the program: what is being read ends at its next block, the output is completed
// (JSON closed, the input being read named with the signal as its error), and the process then
// ends by the same signal, as a shell expects. On live standard input Ctrl-C is the way to end
// the input, so there it ends the input and nothing more. A second signal ends the program at once.
#pragma once

#include <signal.h>

#include <atomic>
#include <string>

namespace dtmf2 {

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Set once a signal has come or Stop was called; the raw reader and the decoders stop at it.
    static const std::atomic<bool>* Flag();
    static bool Stopped() { return Flag()->load(); }
    // Stops the work for a reason of the program's own (nobody is left to read the output).
    static void Stop();
    // The signal that came, 0 while none has.
    static int Caught();
    // "interrupted by SIGTERM"
    static std::string Reason();
    // A Ctrl-C that ended live input, which is its normal end: the program ends as usual.
    static void InterruptEndedInput();
    // Ends the process by the signal that came, with the signal's default action; nothing when none did.
    static void EndBySignal();

private:
    struct sigaction m_previous[3]{};
};

}  // namespace dtmf2

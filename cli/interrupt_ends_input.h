// While live standard input is read, Ctrl-C ends the input instead of the program, so that what
// is still held (a key being pressed, audio waiting to be written) is finished and the output is
// completed.
#pragma once

#include <signal.h>

#include <atomic>

namespace dtmf2 {

class InterruptEndsInput {
public:
    InterruptEndsInput();
    ~InterruptEndsInput();
    InterruptEndsInput(const InterruptEndsInput&) = delete;
    InterruptEndsInput& operator=(const InterruptEndsInput&) = delete;

    // Set once Ctrl-C has come; the raw reader stops at it.
    static const std::atomic<bool>* Flag();

private:
    struct sigaction m_previous {};
};

}  // namespace dtmf2

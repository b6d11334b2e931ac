/*
 * Routes SIGINT to a handler that only sets a process-wide flag, for as long as an
 * InterruptEndsInput object lives; the destructor restores the former handling but leaves the flag
 * as it is.
 */
#include "interrupt_ends_input.h"

namespace dtmf2 {
namespace {

std::atomic<bool> g_interrupted{false};

extern "C" void OnInterrupt(int /*signal*/) { g_interrupted.store(true); }

}  // namespace

InterruptEndsInput::InterruptEndsInput() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the blocked read must return
    sigaction(SIGINT, &action, &m_previous);
}

InterruptEndsInput::~InterruptEndsInput() { sigaction(SIGINT, &m_previous, nullptr); }

const std::atomic<bool>* InterruptEndsInput::Flag() { return &g_interrupted; }

}  // namespace dtmf2

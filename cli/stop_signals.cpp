#include "stop_signals.h"

#include <cstdio>
#include <iterator>

#include "audio/audio_input.h"

namespace dtmf2 {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> g_stopped{false};
std::atomic<int> g_signal{0};

extern "C" void OnSignal(int signal) {
    g_signal.store(signal);
    g_stopped.store(true);
}

}  // namespace

StopSignals::StopSignals() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocked read must return. The handler serves once: a second signal ends
    // the program, should the work not stop.
    action.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &m_previous[i]);
    // A pipe being looked into or copied ends too.
    SetInputStop(&g_stopped, &StopSignals::Reason);
}

StopSignals::~StopSignals() {
    SetInputStop(nullptr, nullptr);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &m_previous[i], nullptr);
}

const std::atomic<bool>* StopSignals::Flag() { return &g_stopped; }

void StopSignals::Stop() { g_stopped.store(true); }

int StopSignals::Caught() { return g_signal.load(); }

std::string StopSignals::Reason() {
    switch (Caught()) {
        case 0:
            return "stopped";
        case SIGINT:
            return "interrupted by SIGINT";
        case SIGTERM:
            return "interrupted by SIGTERM";
        default:
            return "interrupted by SIGHUP";
    }
}

void StopSignals::InterruptEndedInput() {
    if (Caught() == SIGINT) g_signal.store(0);
}

void StopSignals::EndBySignal() {
    const int signal = Caught();
    if (signal == 0) return;
    std::fflush(nullptr);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace dtmf2

#include "stop_signals.h"

#include <cstdio>
#include <iterator>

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
}

StopSignals::~StopSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &m_previous[i], nullptr);
}

const std::atomic<bool>* StopSignals::Flag() { return &g_stopped; }

void StopSignals::Stop() { g_stopped.store(true); }

int StopSignals::Caught() { return g_signal.load(); }

std::string StopSignals::Reason() {
    const int signal = Caught();
    const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
    return std::string("interrupted by ") + name;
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

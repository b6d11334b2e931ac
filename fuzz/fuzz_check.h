// A check that stays on in every build type: a broken invariant must stop the fuzzer
// with the condition that failed, so that the input is saved as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace dtmf_fuzz {

// On standard output too: runs close standard error (-close_fd_mask=2) to keep the chatter of
// the codec libraries out of their logs, and the sanitizers' reports then reach libFuzzer's copy.
[[noreturn]] inline void FailCheck(const char* condition, const char* file, int line) noexcept {
    std::fprintf(stdout, "%s:%d: check failed: %s\n", file, line, condition);
    std::fflush(stdout);
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

}  // namespace dtmf_fuzz

#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::dtmf_fuzz::FailCheck(#condition, __FILE__, __LINE__))

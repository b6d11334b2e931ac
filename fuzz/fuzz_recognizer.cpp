// libFuzzer entry point: every input is a script for one recogniser.
#include <cstddef>
#include <cstdint>

#include <fuzzer/FuzzedDataProvider.h>

#include "recognizer_session.h"

namespace {

// The first byte chooses the session: one input in this many also runs a step-by-step
// twin and compares the two, and the flag bit above keeps the recogniser stopped at first.
constexpr std::uint8_t kDifferentialOneIn = 8;
constexpr std::uint8_t kStartStoppedFlag = 0x08;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::uint8_t mode = provider.ConsumeIntegral<std::uint8_t>();
    dtmf_fuzz::SessionOptions options;
    options.differential = mode % kDifferentialOneIn == kDifferentialOneIn - 1;
    options.startRunning = (mode & kStartStoppedFlag) == 0;
    dtmf_fuzz::RecognizerSession session(provider, options);
    session.Run();
    return 0;
}

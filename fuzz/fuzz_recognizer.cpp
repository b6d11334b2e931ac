// libFuzzer entry point: every input is a script for one recogniser.
#include <cstddef>
#include <cstdint>

#include <fuzzer/FuzzedDataProvider.h>

#include "recognizer_session.h"
#include "dtmf/vector_width.h"

namespace {

// The first byte chooses the session: one input in this many also runs a step-by-step
// twin and compares the two, the flag bit above keeps the recogniser stopped at first,
// the next one keeps the fast paths to the build's baseline vectors, so that the twin
// checks every width the machine offers.
constexpr std::uint8_t kDifferentialOneIn = 8;
constexpr std::uint8_t kStartStoppedFlag = 0x08;
constexpr std::uint8_t kBaselineVectorsFlag = 0x10;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::uint8_t mode = provider.ConsumeIntegral<std::uint8_t>();
    dtmf_fuzz::SessionOptions options;
    options.differential = mode % kDifferentialOneIn == kDifferentialOneIn - 1;
    options.startRunning = (mode & kStartStoppedFlag) == 0;
    dtmf::detail::SetVectorWidth((mode & kBaselineVectorsFlag) != 0 ? dtmf::detail::VectorWidth::Baseline
                                                                    : dtmf::detail::VectorWidth::Avx2);
    dtmf_fuzz::RecognizerSession session(provider, options);
    session.Run();
    return 0;
}

// libFuzzer entry point: every input is a script for one recogniser.
#include <cstddef>
#include <cstdint>

#include <fuzzer/FuzzedDataProvider.h>

#include "recognizer_session.h"
#include "split_session.h"
#include "vector_width.h"

namespace {

// The first byte chooses the session: one input in this many also runs a step-by-step
// twin and compares the two, the flag bit above keeps the recogniser stopped at first,
// the next one keeps the fast paths to the build's baseline vectors, so that the twin
// checks every width the machine offers.
constexpr std::uint8_t kDifferentialOneIn = 8;
constexpr std::uint8_t kStartStoppedFlag = 0x08;
constexpr std::uint8_t kBaselineVectorsFlag = 0x10;
// One more bit gives the recogniser under test worker threads, which analyse the windows
// of long blocks ahead and convert their pieces.
constexpr std::uint8_t kWorkersFlag = 0x20;
constexpr std::int32_t kFuzzWorkers = 3;
// With both remaining bits set and the lowest clear (one input in eight) the input instead makes
// audio for the split decoding's twin check: one detector in order against tiny pieces on
// several threads. Those inputs take far longer than the recogniser's, hence so few.
constexpr std::uint8_t kSplitTwinMask = 0xC1;
constexpr std::uint8_t kSplitTwinBits = 0xC0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::uint8_t mode = provider.ConsumeIntegral<std::uint8_t>();
    if ((mode & kSplitTwinMask) == kSplitTwinBits) {
        dtmf_fuzz::CheckSplitDecoding(provider);
        return 0;
    }
    dtmf_fuzz::SessionOptions options;
    options.differential = mode % kDifferentialOneIn == kDifferentialOneIn - 1;
    options.startRunning = (mode & kStartStoppedFlag) == 0;
    options.workerThreads = (mode & kWorkersFlag) != 0 ? kFuzzWorkers : 1;
    dtmf::detail::SetVectorWidth((mode & kBaselineVectorsFlag) != 0 ? dtmf::detail::VectorWidth::Baseline
                                                                    : dtmf::detail::VectorWidth::Avx2);
    dtmf_fuzz::RecognizerSession session(provider, options);
    session.Run();
    return 0;
}

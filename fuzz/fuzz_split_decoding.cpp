// libFuzzer entry point: every input makes audio for the split decoding's twin check, one
// detector in order against tiny pieces on several threads. Each input decodes many seconds of
// audio, so this target has its own runs and leaves the recogniser's target its speed.
#include <cstddef>
#include <cstdint>

#include <fuzzer/FuzzedDataProvider.h>

#include "split_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    dtmf_fuzz::CheckSplitDecoding(provider);
    return 0;
}

// Sample blocks chosen by the fuzzer's input.
#pragma once

#include <cstdint>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

namespace dtmf_fuzz {

// A block of count elements: raw input bytes, a key's two tones (so that windows
// decide keys and notifications happen), silence or full-scale extremes. The tones are
// laid out for the given format, interleaved when channels is 2.
std::vector<std::int16_t> MakeBlock(FuzzedDataProvider& data, std::int32_t count, std::int32_t rate,
                                    std::int32_t channels);

}  // namespace dtmf_fuzz

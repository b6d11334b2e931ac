// The split decoding's twin check: audio made from the fuzzer's input is decoded by one detector
// in order and in tiny pieces on several threads, and every press must agree bit for bit.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

namespace dtmf_fuzz {

// Aborts (FUZZ_CHECK) when the two decodings differ in any press, in the elements read or in how
// the input ended.
void CheckSplitDecoding(FuzzedDataProvider& data);

}  // namespace dtmf_fuzz

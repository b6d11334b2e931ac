// A file read again from any frame, on a handle of its own, for the split decoding of one input.
#pragma once

#include <cstdint>
#include <string>

#include "dtmf/split_decoding.h"

namespace dtmf2 {

// Readers of `path` as OpenAudioFile(path, channel) reads it: the same elements, the same
// failures with the same words, each reader opening the file anew.
dtmf::FrameReaderFactory PieceReaders(const std::string& path, std::int32_t channel);

}  // namespace dtmf2

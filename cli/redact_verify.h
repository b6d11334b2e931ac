// The proof of a redaction: the written copy read back and decoded again by two independent
// readings at their most sensitive, redaction's own detector on every channel and the
// recogniser at Quality 4, so that a key left anywhere fails the redaction before it is kept.
#pragma once

#include <string>

namespace dtmf2 {

// What the first key-like press left in the audio file at `path` is, in words ("a 5 at 1.230 s
// on channel 1, by ..."); empty when neither reading finds any, or why the file could not be read.
std::string KeyLeftIn(const std::string& path);

}  // namespace dtmf2

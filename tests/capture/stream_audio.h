// Each RTP stream's audio of a capture as the reader plays it (silence for gaps included), to
// be written out and heard by another detector.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace capture_test {

struct StreamAudio {
    std::int32_t rate = 0;
    std::vector<std::int16_t> samples;
};

std::vector<StreamAudio> StreamsAudio(const std::string& path);
// A 16-bit mono WAV file.
void SaveWav(const std::string& path, const StreamAudio& audio);

}  // namespace capture_test

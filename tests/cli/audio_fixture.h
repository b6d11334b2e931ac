// Reads and writes the audio files the tests feed to dtmf2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli_test {

struct Pcm {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved
};

Pcm ReadPcm(const std::string& path);
// One mono signal per channel, all of the same length; written as 16-bit WAV.
void WriteChannels(const std::string& path, int rate, const std::vector<std::vector<std::int16_t>>& channels);
// Signed 16-bit little-endian bytes, as raw input.
std::string RawBytes(const std::vector<std::int16_t>& samples);

}  // namespace cli_test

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
// `pcm` as 16-bit samples in a libsndfile major format (SF_FORMAT_W64, ...).
void WriteAs(const std::string& path, int majorFormat, const Pcm& pcm);
// Signed 16-bit little-endian bytes, as raw input.
std::string RawBytes(const std::vector<std::int16_t>& samples);

// A 16-bit PCM WAV file of `data` whose header gives `rate` and may declare more data than follows.
std::string WavBytes(std::uint32_t rate, int channels, std::uint32_t declaredDataBytes,
                     const std::string& data);
// A 16-bit mono AIFF file of `data`, its rate written as the 80-bit float AIFF uses.
std::string AiffBytes(double rate, const std::string& data);

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

}  // namespace cli_test

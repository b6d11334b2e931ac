// The 16-bit samples the input layer hands out for each sample format and channel choice.
#include <doctest.h>
#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_input.h"
#include "tool_process.h"

namespace cli_test {
namespace {

struct Closer {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};

// Bits libsndfile's 32-bit integers carry below the samples of an integer format.
int BitsBelowSample(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_U8:
            return 24;
        case SF_FORMAT_PCM_16:
            return 16;
        case SF_FORMAT_PCM_24:
            return 8;
        default:
            return 0;
    }
}

// `frames` (interleaved, as the file stores them: integers in the format's own width, or
// floats) written `repeats` times over.
void WriteFile(const std::string& path, int format, int channels, const std::vector<double>& frames,
               int repeats) {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = channels;
    info.format = format;
    const std::unique_ptr<SNDFILE, Closer> file(sf_open(path.c_str(), SFM_WRITE, &info));
    REQUIRE(file != nullptr);
    const bool floats = (format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
    std::vector<float> asFloats;
    std::vector<int> asInts;
    for (int i = 0; i < repeats; ++i) {
        for (const double value : frames) {
            asFloats.push_back(static_cast<float>(value));
            asInts.push_back(static_cast<int>(static_cast<std::int64_t>(value) *
                                              (std::int64_t{1} << BitsBelowSample(format))));
        }
    }
    const auto count = static_cast<sf_count_t>(asInts.size() / static_cast<std::size_t>(channels));
    const sf_count_t written = floats ? sf_writef_float(file.get(), asFloats.data(), count)
                                      : sf_writef_int(file.get(), asInts.data(), count);
    REQUIRE(written == count);
}

// Every element of `path`, asked for `perRead` at a time.
std::vector<std::int16_t> ReadAll(const std::string& path, std::int32_t channel, std::size_t perRead,
                                  std::int32_t& channels) {
    const auto source = dtmf2::OpenAudioFile(path, channel);
    channels = source->Channels();
    std::vector<std::int16_t> all;
    std::vector<std::int16_t> buffer(perRead);
    while (const std::size_t got = source->Read(buffer.data(), buffer.size())) {
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    }
    return all;
}

TEST_CASE("every sample format and channel choice hands out the same 16-bit samples, read in any pieces") {
    struct Case {
        std::string what;
        int format;
        int channels;
        std::int32_t channel;  // as --channel gives it; 0 without
        std::vector<double> stored;
        std::int32_t handedOutChannels;
        std::vector<std::int16_t> expected;
    };
    constexpr int kWav = SF_FORMAT_WAV;
    const Case cases[] = {
        {"16-bit mono",
         kWav | SF_FORMAT_PCM_16,
         1,
         0,
         {-32768, -1, 0, 1, 32767},
         1,
         {-32768, -1, 0, 1, 32767}},
        {"16-bit mono, --channel 1",
         kWav | SF_FORMAT_PCM_16,
         1,
         1,
         {-32768, 7, 32767},
         1,
         {-32768, 7, 32767}},
        {"16-bit FLAC",
         SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
         1,
         0,
         {-32768, -1, 0, 1, 32767},
         1,
         {-32768, -1, 0, 1, 32767}},
        {"unsigned 8-bit, scaled up",
         kWav | SF_FORMAT_PCM_U8,
         1,
         0,
         {-128, -1, 0, 1, 127},
         1,
         {-32768, -256, 0, 256, 32512}},
        {"16-bit stereo, passed on",
         kWav | SF_FORMAT_PCM_16,
         2,
         0,
         {1, -1, 32767, -32768, 0, 5},
         2,
         {1, -1, 32767, -32768, 0, 5}},
        {"16-bit stereo, --channel 2",
         kWav | SF_FORMAT_PCM_16,
         2,
         2,
         {1, -1, 32767, -32768},
         1,
         {-1, -32768}},
        // The mean rounds half away from zero.
        {"16-bit, four channels mixed",
         kWav | SF_FORMAT_PCM_16,
         4,
         0,
         {1,      1,      0,      0,      -1, -1, 0, 0, 32767, 32767, 32767, 32766,
          -32768, -32768, -32768, -32767, 3,  0,  0, 0, 1,     0,     0,     0},
         1,
         {1, -1, 32767, -32768, 1, 0}},
        // The top 16 bits, rounded half up, and clipped where that rounds past the largest value.
        {"24-bit",
         kWav | SF_FORMAT_PCM_24,
         1,
         0,
         {0x123480, 0x12347F, -0x80, -0x81, 0x7FFFFF, -0x800000},
         1,
         {0x1235, 0x1234, 0, -1, 32767, -32768}},
        {"24-bit, three channels, --channel 3",
         kWav | SF_FORMAT_PCM_24,
         3,
         3,
         {0, 0, 0x123480, 5, 5, -0x81},
         1,
         {0x1235, -1}},
        {"32-bit",
         kWav | SF_FORMAT_PCM_32,
         1,
         0,
         {0x7FFFFFFF, 0x18000, -0x18000, 0x17FFF, -2147483648.0},
         1,
         {32767, 2, -1, 1, -32768}},
        // Full scale is 32767, rounded half away from zero; beyond it, clipped.
        {"float",
         kWav | SF_FORMAT_FLOAT,
         1,
         0,
         {0.5, -0.5, 1.0, -1.0, 2.0, -2.0, 3.0 / 65536, 1.0 / 65536},
         1,
         {16384, -16384, 32767, -32767, 32767, -32768, 1, 0}},
        {"float stereo, passed on",
         kWav | SF_FORMAT_FLOAT,
         2,
         0,
         {0.5, -0.5, 2.0, -2.0},
         2,
         {16384, -16384, 32767, -32768}},
        // Each channel is clipped before the mean is taken.
        {"float, three channels mixed",
         kWav | SF_FORMAT_FLOAT,
         3,
         0,
         {2.0, 2.0, 2.0, 2.0, -1.0, -1.0, 0.5, 0.5, 0.0},
         1,
         {32767, -10922, 10923}},
    };
    // Enough repeats that the samples span several of libsndfile's reads.
    constexpr int kRepeats = 3001;
    const ScratchDir dir;
    for (const Case& c : cases) {
        CAPTURE(c.what);
        const std::string path = dir.File("samples.wav");
        WriteFile(path, c.format, c.channels, c.stored, kRepeats);
        std::vector<std::int16_t> expected;
        for (int i = 0; i < kRepeats; ++i)
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        // One element at a time splits every stereo frame across two reads; one read takes the file whole.
        for (const std::size_t perRead : {std::size_t{1}, expected.size() + 1}) {
            CAPTURE(perRead);
            std::int32_t channels = 0;
            const std::vector<std::int16_t> samples = ReadAll(path, c.channel, perRead, channels);
            CHECK(channels == c.handedOutChannels);
            CHECK(samples == expected);
        }
    }
}

}  // namespace
}  // namespace cli_test

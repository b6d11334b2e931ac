#include "audio_fixture.h"

#include <sndfile.h>

#include <memory>
#include <stdexcept>

namespace cli_test {
namespace {
struct Closer {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
using File = std::unique_ptr<SNDFILE, Closer>;
constexpr unsigned kByteMask = 0xFF;
constexpr int kByteBits = 8;
}  // namespace

Pcm ReadPcm(const std::string& path) {
    SF_INFO info{};
    const File file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) throw std::runtime_error("cannot read " + path);
    Pcm pcm;
    pcm.rate = info.samplerate;
    pcm.channels = info.channels;
    pcm.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(file.get(), pcm.samples.data(), info.frames);
    return pcm;
}

void WriteChannels(const std::string& path, int rate,
                   const std::vector<std::vector<std::int16_t>>& channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = static_cast<int>(channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const File file(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!file) throw std::runtime_error("cannot write " + path);
    const std::size_t frames = channels.front().size();
    std::vector<std::int16_t> interleaved;
    for (std::size_t f = 0; f < frames; ++f) {
        for (const auto& channel : channels) interleaved.push_back(channel[f]);
    }
    sf_writef_short(file.get(), interleaved.data(), static_cast<sf_count_t>(frames));
}

std::string RawBytes(const std::vector<std::int16_t>& samples) {
    std::string bytes;
    bytes.reserve(samples.size() * 2);
    for (const std::int16_t sample : samples) {
        const auto bits = static_cast<std::uint16_t>(sample);
        bytes.push_back(static_cast<char>(bits & kByteMask));
        bytes.push_back(static_cast<char>((bits >> kByteBits) & kByteMask));
    }
    return bytes;
}

}  // namespace cli_test

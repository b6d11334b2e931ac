/*
 * Reads and writes the audio files of the tests in two ways. ReadPcm, WriteChannels and WriteAs go
 * through libsndfile and throw when a file cannot be opened. RawBytes, WavBytes and AiffBytes
 * build the bytes by hand, which lets a test choose header values freely, and WriteBytes puts such
 * a string on disk unchanged.
 */
#include "audio_fixture.h"

#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace cli_test {
namespace {
// Lets File close the handle on each way out of a function, exceptions included. For a written
// file, closing is also what completes it.
struct Closer {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
using File = std::unique_ptr<SNDFILE, Closer>;
constexpr unsigned kByteMask = 0xFF;
constexpr int kByteBits = 8;
// What the RIFF size counts besides the samples: 4 for "WAVE", 8 + 16 for the fmt chunk and 8 for
// the data chunk's header.
constexpr std::uint32_t kWavHeaderBytesBeforeData = 36;
// Channels 2, frames 4, bits 2 and the 80-bit rate 10 bytes.
constexpr std::uint32_t kAiffCommBytes = 18;
constexpr std::uint32_t kAiffSsndHeader = 8;
constexpr int kExtendedBias = 16383;
constexpr int kMantissaBits = 63;

// Lowest byte first: 0x1234 in 2 bytes becomes 34 12. Bits above the given width are dropped.
void PutLittle(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (kByteBits * i)) & kByteMask));
}

void PutBig(std::string& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (kByteBits * i)) & kByteMask));
}

// A positive whole number as an IEEE 754 80-bit extended float, big-endian.
void PutExtended(std::string& out, double value) {
    // For 8000 the exponent is 12, as 4096 <= 8000 < 8192, and is stored as 12 + 16383 = 0x400B.
    // The mantissa is scaled until its top bit is set, because this format stores the leading 1,
    // and begins FA 00. Zero has no such exponent, so the value must be above 0.
    const int exponent = std::ilogb(value);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(value, kMantissaBits - exponent));
    PutBig(out, static_cast<std::uint64_t>(exponent + kExtendedBias), 2);
    PutBig(out, mantissa, 8);
}
}  // namespace

Pcm ReadPcm(const std::string& path) {
    SF_INFO info{};
    const File file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) throw std::runtime_error("cannot read " + path);
    Pcm pcm;
    pcm.rate = info.samplerate;
    pcm.channels = info.channels;
    // libsndfile counts frames, one sample for each channel, so the buffer needs frames times
    // channels.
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
    // The first channel sets the length, so there must be at least one channel and none may be
    // shorter than the first. Two channels a and b are stored as a0 b0 a1 b1.
    const std::size_t frames = channels.front().size();
    std::vector<std::int16_t> interleaved;
    for (std::size_t f = 0; f < frames; ++f) {
        for (const auto& channel : channels) interleaved.push_back(channel[f]);
    }
    sf_writef_short(file.get(), interleaved.data(), static_cast<sf_count_t>(frames));
}

void WriteAs(const std::string& path, int majorFormat, const Pcm& pcm) {
    SF_INFO info{};
    info.samplerate = pcm.rate;
    info.channels = pcm.channels;
    info.format = majorFormat | SF_FORMAT_PCM_16;
    const File file(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!file) throw std::runtime_error("cannot write " + path);
    // The division drops an incomplete last frame: 5 stereo samples are written as 2 frames.
    sf_writef_short(file.get(), pcm.samples.data(),
                    static_cast<sf_count_t>(pcm.samples.size() / pcm.channels));
}

std::string RawBytes(const std::vector<std::int16_t>& samples) {
    std::string bytes;
    bytes.reserve(samples.size() * 2);
    for (const std::int16_t sample : samples) {
        // The unsigned form makes the shift work on the plain bit pattern: -2 is 0xFFFE and gives
        // the bytes FE FF.
        const auto bits = static_cast<std::uint16_t>(sample);
        bytes.push_back(static_cast<char>(bits & kByteMask));
        bytes.push_back(static_cast<char>((bits >> kByteBits) & kByteMask));
    }
    return bytes;
}

std::string WavBytes(std::uint32_t rate, int channels, std::uint32_t declaredDataBytes,
                     const std::string& data) {
    const auto blockAlign = static_cast<std::uint32_t>(2 * channels);
    std::string out = "RIFF";
    // Both sizes in the header come from the declared count and not from `data`, so a header can
    // promise 1000 bytes, with 1036 here, while fewer follow.
    PutLittle(out, kWavHeaderBytesBeforeData + declaredDataBytes, 4);
    out += "WAVEfmt ";
    PutLittle(out, 16, 4);
    PutLittle(out, 1, 2);  // PCM
    PutLittle(out, static_cast<std::uint64_t>(channels), 2);
    PutLittle(out, rate, 4);
    PutLittle(out, std::uint64_t{rate} * blockAlign, 4);
    PutLittle(out, blockAlign, 2);
    PutLittle(out, 16, 2);
    out += "data";
    PutLittle(out, declaredDataBytes, 4);
    return out + data;
}

std::string AiffBytes(double rate, const std::string& data) {
    const auto size = static_cast<std::uint32_t>(data.size());
    std::string out = "FORM";
    // Counts "AIFF", then each chunk's 8-byte header and its content: 320 bytes of samples give 46
    // + 320 = 366.
    PutBig(out, 4 + 8 + kAiffCommBytes + 8 + kAiffSsndHeader + size, 4);
    out += "AIFFCOMM";
    PutBig(out, kAiffCommBytes, 4);
    PutBig(out, 1, 2);         // channels
    PutBig(out, size / 2, 4);  // frames
    PutBig(out, 16, 2);        // bits
    PutExtended(out, rate);
    out += "SSND";
    PutBig(out, kAiffSsndHeader + size, 4);
    PutBig(out, 0, 8);  // offset and block size
    // AIFF samples are big-endian.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        // `data` comes in little-endian, as RawBytes makes it, so each pair is swapped. An odd
        // last byte would be left out though the sizes above count it, so `data` must hold whole
        // samples.
        out.push_back(data[i + 1]);
        out.push_back(data[i]);
    }
    return out;
}

std::string ReadBytes(const std::string& path) {
    // A file that cannot be opened gives an empty string, not an exception.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes can be read back once
    // this returns. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace cli_test

#include "audio_input.h"

#include <poll.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace dtmf2 {
namespace {

constexpr std::size_t kFramesPerRead = 4096;
constexpr int kStopCheckMs = 100;
constexpr double kFloatFullScale = 32767.0;
constexpr int kIntToShortShift = 16;
constexpr std::int64_t kIntToShortRounding = std::int64_t{1} << (kIntToShortShift - 1);
constexpr std::int32_t kShortMax = std::numeric_limits<std::int16_t>::max();
constexpr std::int32_t kShortMin = std::numeric_limits<std::int16_t>::min();

std::int16_t ClipToShort(double value) {
    return static_cast<std::int16_t>(std::clamp(std::lround(value), long{kShortMin}, long{kShortMax}));
}

// libsndfile hands out integers scaled to the full 32-bit range; this keeps the top 16 bits, rounded.
std::int16_t IntToShort(std::int32_t value) {
    const std::int64_t shifted = (std::int64_t{value} + kIntToShortRounding) >> kIntToShortShift;
    return static_cast<std::int16_t>(std::min<std::int64_t>(shifted, kShortMax));
}

struct SndfileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// Why a file would not open, in the words of the system where it is a system error.
std::string OpenFailure(const std::string& path, SNDFILE* failed) {
    if (::access(path.c_str(), F_OK) != 0 || ::access(path.c_str(), R_OK) != 0) {
        return std::strerror(errno);
    }
    return std::string("not a readable audio file (") + sf_strerror(failed) + ")";
}

SndfileHandle OpenForReading(const std::string& path, SF_INFO& info) {
    info = SF_INFO{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw InputError(OpenFailure(path, nullptr));
    if (info.samplerate <= 0 || info.channels <= 0) {
        sf_close(file);
        throw InputError("not a readable audio file (no sample rate or channels)");
    }
    return SndfileHandle(file);
}

// Formats whose samples are floating point at heart are read as floats, the rest as integers,
// so neither loses precision before the conversion to 16 bits.
bool ReadsAsFloat(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
            return true;
        default:
            return false;
    }
}

class SndfileSource final : public AudioSource {
public:
    SndfileSource(SndfileHandle file, const SF_INFO& info, std::int32_t channel)
        : m_file(std::move(file)), m_info(info), m_channel(channel), m_asFloat(ReadsAsFloat(info.format)) {}

    std::int32_t Rate() const override { return m_info.samplerate; }
    std::int32_t Channels() const override { return PassesStereo() ? 2 : 1; }

    std::size_t Read(std::int16_t* out, std::size_t count) override {
        std::size_t written = 0;
        while (written < count) {
            if (m_offset == m_converted.size() && !Refill()) break;
            const std::size_t n = std::min(count - written, m_converted.size() - m_offset);
            std::copy_n(m_converted.begin() + static_cast<std::ptrdiff_t>(m_offset), n, out + written);
            m_offset += n;
            written += n;
        }
        return written;
    }

private:
    bool PassesStereo() const { return m_channel == 0 && m_info.channels == 2; }

    bool Refill() {
        const auto channels = static_cast<std::size_t>(m_info.channels);
        sf_count_t frames = 0;
        if (m_asFloat) {
            m_floats.resize(kFramesPerRead * channels);
            frames = sf_readf_float(m_file.get(), m_floats.data(), kFramesPerRead);
        } else {
            m_ints.resize(kFramesPerRead * channels);
            frames = sf_readf_int(m_file.get(), m_ints.data(), kFramesPerRead);
        }
        if (frames <= 0) {
            if (sf_error(m_file.get()) != SF_ERR_NO_ERROR) {
                throw InputError(std::string("read failed (") + sf_strerror(m_file.get()) + ")");
            }
            return false;
        }
        const std::size_t outChannels = PassesStereo() ? 2 : 1;
        m_converted.resize(static_cast<std::size_t>(frames) * outChannels);
        m_offset = 0;
        for (std::size_t f = 0; f < static_cast<std::size_t>(frames); ++f) {
            const std::size_t base = f * channels;
            if (outChannels == 2) {
                m_converted[2 * f] = Sample(base);
                m_converted[2 * f + 1] = Sample(base + 1);
            } else if (m_channel > 0) {
                m_converted[f] = Sample(base + static_cast<std::size_t>(m_channel - 1));
            } else {
                double sum = 0.0;
                for (std::size_t c = 0; c < channels; ++c) sum += Sample(base + c);
                m_converted[f] = ClipToShort(sum / static_cast<double>(channels));
            }
        }
        return true;
    }

    std::int16_t Sample(std::size_t index) const {
        return m_asFloat ? ClipToShort(double{m_floats[index]} * kFloatFullScale) : IntToShort(m_ints[index]);
    }

    SndfileHandle m_file;
    SF_INFO m_info;
    std::int32_t m_channel;
    bool m_asFloat;
    std::vector<float> m_floats;
    std::vector<int> m_ints;
    std::vector<std::int16_t> m_converted;
    std::size_t m_offset = 0;
};

class RawSource final : public AudioSource {
public:
    RawSource(int fd, std::int32_t rate, std::int32_t channels, const std::atomic<bool>* stop)
        : m_fd(fd), m_rate(rate), m_channels(channels), m_stop(stop) {}

    std::int32_t Rate() const override { return m_rate; }
    std::int32_t Channels() const override { return m_channels; }

    std::size_t Read(std::int16_t* out, std::size_t count) override {
        std::size_t written = 0;
        m_bytes.resize(count * 2);
        while (written < count && !m_ended) {
            if (!WaitForInput()) break;
            // A byte left over from the last read begins the next element.
            const std::size_t have = m_carry ? 1 : 0;
            if (have) m_bytes[0] = m_carryByte;
            const ssize_t got = ::read(m_fd, m_bytes.data() + have, (count - written) * 2 - have);
            if (got < 0) {
                if (errno == EINTR) continue;
                throw InputError(std::string("read failed (") + std::strerror(errno) + ")");
            }
            if (got == 0) {
                m_ended = true;  // an odd last byte is not a sample
                break;
            }
            const std::size_t total = have + static_cast<std::size_t>(got);
            const std::size_t elements = total / 2;
            for (std::size_t i = 0; i < elements; ++i) {
                const auto low = static_cast<unsigned>(m_bytes[2 * i]);
                const auto high = static_cast<unsigned>(m_bytes[2 * i + 1]);
                out[written + i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
            }
            written += elements;
            m_carry = (total % 2) != 0;
            if (m_carry) m_carryByte = m_bytes[total - 1];
        }
        return written;
    }

private:
    // Waits in short slices, so that a stop request is seen even when it comes between two reads.
    bool WaitForInput() {
        for (;;) {
            if (m_stop != nullptr && m_stop->load()) {
                m_ended = true;
                return false;
            }
            pollfd watch{m_fd, POLLIN, 0};
            const int ready = ::poll(&watch, 1, kStopCheckMs);
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) {
                throw InputError(std::string("read failed (") + std::strerror(errno) + ")");
            }
        }
    }

    int m_fd;
    std::int32_t m_rate;
    std::int32_t m_channels;
    const std::atomic<bool>* m_stop;
    std::vector<unsigned char> m_bytes;
    bool m_carry = false;
    unsigned char m_carryByte = 0;
    bool m_ended = false;
};

}  // namespace

FileInfo ProbeAudioFile(const std::string& path) {
    SF_INFO info;
    const SndfileHandle file = OpenForReading(path, info);
    return FileInfo{info.samplerate, info.channels, static_cast<std::int64_t>(info.frames)};
}

std::unique_ptr<AudioSource> OpenAudioFile(const std::string& path, std::int32_t channel) {
    SF_INFO info;
    SndfileHandle file = OpenForReading(path, info);
    if (channel > info.channels) {
        throw InputError("has no channel " + std::to_string(channel) + " (it has " +
                         std::to_string(info.channels) + ")");
    }
    return std::make_unique<SndfileSource>(std::move(file), info, channel);
}

std::unique_ptr<AudioSource> OpenRawInput(int fd, std::int32_t rate, std::int32_t channels,
                                          const std::atomic<bool>* stop) {
    return std::make_unique<RawSource>(fd, rate, channels, stop);
}

}  // namespace dtmf2

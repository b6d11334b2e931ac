#include <poll.h>
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "audio/audio_input.h"
#include "audio/sndfile_source.h"

namespace dtmf2 {
namespace {

constexpr int kStopCheckMs = 100;

class RawSource final : public AudioSource {
public:
    RawSource(int fd, std::int32_t rate, std::int32_t channels, const std::atomic<bool>* stop)
        : m_fd(fd), m_rate(rate), m_channels(channels), m_stop(stop) {}

    std::int32_t Rate() const override { return m_rate; }
    std::int32_t Channels() const override { return m_channels; }

    std::string Note() const override {
        return m_oddByteDropped ? "the last byte was half a sample and was left out" : "";
    }

    // Elements read before a failure are handed out first; the failure comes with the next call.
    std::size_t Read(std::int16_t* out, std::size_t count) override {
        if (!m_failure.empty()) throw InputError(m_failure);
        std::size_t written = 0;
        try {
            ReadInto(out, count, written);
        } catch (const InputError& error) {
            if (written == 0) throw;
            m_failure = error.what();
        }
        return written;
    }

private:
    void ReadInto(std::int16_t* out, std::size_t count, std::size_t& written) {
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
                m_ended = true;
                m_oddByteDropped = m_carry;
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
    }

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
    bool m_oddByteDropped = false;
    std::string m_failure;
};

// libsndfile's virtual I/O over a descriptor that is read only forwards, as it comes. Each read
// is filled whole, or up to the end, since libsndfile drops the part of a sample that a short
// read leaves; the wait goes in short slices, so that a stop ends the input as with s16.
class StreamIo {
public:
    StreamIo(int fd, const std::atomic<bool>* stop) : m_fd(fd), m_stop(stop) {}
    StreamIo(const StreamIo&) = delete;
    StreamIo& operator=(const StreamIo&) = delete;

    static SF_VIRTUAL_IO* Io() {
        static SF_VIRTUAL_IO io = {&Length, &Seek, &Read, &Write, &Tell};
        return &io;
    }
    std::int64_t BytesRead() const { return m_position; }
    // Why reading ended before the input's end; empty at its end or a stop.
    const std::string& Failure() const { return m_failure; }

private:
    static StreamIo& Of(void* self) { return *static_cast<StreamIo*>(self); }
    // A stream has no length; libsndfile reads a raw one until a read comes back empty.
    static sf_count_t Length(void*) { return std::numeric_limits<sf_count_t>::max(); }
    // Only to where the stream is, as libsndfile asks when it opens a raw stream.
    static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
        const sf_count_t at = Of(self).m_position;
        const sf_count_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? at + offset : -1;
        return target == at ? at : -1;
    }
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t Tell(void* self) { return Of(self).m_position; }
    static sf_count_t Read(void* out, sf_count_t count, void* self) {
        StreamIo& io = Of(self);
        const sf_count_t done = io.Fill(static_cast<char*>(out), count);
        io.m_position += done;
        return done;
    }

    sf_count_t Fill(char* out, sf_count_t count) {
        sf_count_t done = 0;
        while (done < count && !m_ended) {
            if (m_stop != nullptr && m_stop->load()) {
                m_ended = true;
                break;
            }
            pollfd watch{m_fd, POLLIN, 0};
            const int ready = ::poll(&watch, 1, kStopCheckMs);
            if (ready < 0 && errno != EINTR) {
                Fail();
                break;
            }
            if (ready <= 0) continue;
            const ssize_t got = ::read(m_fd, out + done, static_cast<std::size_t>(count - done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                Fail();
                break;
            }
            if (got == 0) m_ended = true;
            done += got;
        }
        return done;
    }

    void Fail() {
        m_failure = std::string("read failed (") + std::strerror(errno) + ")";
        m_ended = true;
    }

    int m_fd;
    const std::atomic<bool>* m_stop;
    sf_count_t m_position = 0;
    bool m_ended = false;
    std::string m_failure;
};

// Samples converted by libsndfile from a stream; a read failure comes once the samples read
// before it are handed out.
class RawStreamSource final : public AudioSource {
public:
    RawStreamSource(std::unique_ptr<StreamIo> io, std::unique_ptr<AudioSource> samples,
                    std::int64_t frameBytes)
        : m_io(std::move(io)), m_samples(std::move(samples)), m_frameBytes(frameBytes) {}

    std::int32_t Rate() const override { return m_samples->Rate(); }
    std::int32_t Channels() const override { return m_samples->Channels(); }
    std::string Note() const override {
        const std::int64_t left = m_io->BytesRead() % m_frameBytes;
        if (left == 0) return "";
        if (left == 1) return "the last byte was less than a frame and was left out";
        return "the last " + std::to_string(left) + " bytes were less than a frame and were left out";
    }
    std::size_t Read(std::int16_t* out, std::size_t count) override {
        const std::size_t got = m_samples->Read(out, count);
        if (got == 0 && !m_io->Failure().empty()) throw InputError(m_io->Failure());
        return got;
    }

private:
    std::unique_ptr<StreamIo> m_io;  // declared first: outlives the handle reading through it
    std::unique_ptr<AudioSource> m_samples;
    std::int64_t m_frameBytes;
};

struct EncodingTraits {
    RawEncoding encoding;
    const char* name;
    int subtype;  // libsndfile's
    std::int32_t bytes;
};

constexpr EncodingTraits kEncodings[] = {
    {RawEncoding::S16, "s16", SF_FORMAT_PCM_16, 2}, {RawEncoding::S24, "s24", SF_FORMAT_PCM_24, 3},
    {RawEncoding::S32, "s32", SF_FORMAT_PCM_32, 4}, {RawEncoding::U8, "u8", SF_FORMAT_PCM_U8, 1},
    {RawEncoding::F32, "f32", SF_FORMAT_FLOAT, 4},  {RawEncoding::Alaw, "alaw", SF_FORMAT_ALAW, 1},
    {RawEncoding::Ulaw, "ulaw", SF_FORMAT_ULAW, 1},
};

const EncodingTraits& TraitsOf(RawEncoding encoding) {
    for (const EncodingTraits& traits : kEncodings) {
        if (traits.encoding == encoding) return traits;
    }
    return kEncodings[0];
}

}  // namespace

std::string DescribeRawFormat(const RawFormat& format) {
    const EncodingTraits& traits = TraitsOf(format.encoding);
    std::string text = traits.name;
    if (traits.bytes > 1) text += format.bigEndian ? " big-endian" : " little-endian";
    return text + " at " + std::to_string(format.rate) + " Hz, " + std::to_string(format.channels) +
           (format.channels == 1 ? " channel" : " channels");
}

std::unique_ptr<AudioSource> OpenRawStream(int fd, const RawFormat& format, const std::atomic<bool>* stop) {
    if (format.encoding == RawEncoding::S16 && !format.bigEndian)
        return OpenRawInput(fd, format.rate, format.channels, stop);
    const EncodingTraits& traits = TraitsOf(format.encoding);
    auto io = std::make_unique<StreamIo>(fd, stop);
    SndfileInput input;
    input.info.samplerate = format.rate;
    input.info.channels = format.channels;
    input.info.format = SF_FORMAT_RAW | traits.subtype |
                        (traits.bytes == 1  ? 0
                         : format.bigEndian ? SF_ENDIAN_BIG
                                            : SF_ENDIAN_LITTLE);
    input.handle.reset(sf_open_virtual(StreamIo::Io(), SFM_READ, &input.info, io.get()));
    if (!input.handle) throw InputError(std::string("raw input: ") + sf_strerror(nullptr));
    // The length libsndfile took from the stream's is none.
    input.info.frames = std::numeric_limits<sf_count_t>::max();
    input.info.seekable = 0;
    auto samples = MakeSndfileSource(std::move(input), 0);
    return std::make_unique<RawStreamSource>(std::move(io), std::move(samples),
                                             std::int64_t{traits.bytes} * format.channels);
}

std::unique_ptr<AudioSource> OpenRawInput(int fd, std::int32_t rate, std::int32_t channels,
                                          const std::atomic<bool>* stop) {
    return std::make_unique<RawSource>(fd, rate, channels, stop);
}

}  // namespace dtmf2

#include "sndfile_source.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace dtmf2 {
namespace {

// Samples (of all channels) per libsndfile read, so that the channel count a header gives
// does not decide the size of the read buffers.
constexpr std::size_t kSamplesPerRead = 8192;
constexpr double kFloatFullScale = 32767.0;
constexpr int kIntToShortShift = 16;
constexpr std::int64_t kIntToShortRounding = std::int64_t{1} << (kIntToShortShift - 1);
constexpr std::int32_t kShortMax = std::numeric_limits<std::int16_t>::max();
constexpr std::int32_t kShortMin = std::numeric_limits<std::int16_t>::min();
constexpr std::size_t kLogBytes = 16384;

std::int16_t ClipToShort(double value) {
    return static_cast<std::int16_t>(std::clamp(std::lround(value), long{kShortMin}, long{kShortMax}));
}

// libsndfile hands out integers scaled to the full 32-bit range; this keeps the top 16 bits, rounded.
std::int16_t IntToShort(std::int32_t value) {
    const std::int64_t shifted = (std::int64_t{value} + kIntToShortRounding) >> kIntToShortShift;
    return static_cast<std::int16_t>(std::min<std::int64_t>(shifted, kShortMax));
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

// libsndfile gives INT64_MAX frames when a stream does not say how long it is. MPEG frame
// counts are estimates, so a file may hold fewer without being damaged.
bool DeclaresExactFrames(const SF_INFO& info) {
    return info.frames >= 0 && info.frames < std::numeric_limits<sf_count_t>::max() &&
           (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
}

// Formats whose seeks land on the frame asked for: every sample stored on its own (or, for FLAC,
// found again by decoding from the frame's block), in containers libsndfile seeks in itself.
// Compressed streams such as Ogg and MPEG seek by estimate.
bool SeeksToExactFrames(const SF_INFO& info) {
    if (info.seekable == 0 || !DeclaresExactFrames(info)) return false;
    switch (info.format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
        case SF_FORMAT_AIFF:
        case SF_FORMAT_AU:
        case SF_FORMAT_CAF:
        case SF_FORMAT_W64:
        case SF_FORMAT_RAW:
        case SF_FORMAT_FLAC:
            break;
        default:
            return false;
    }
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return true;
        default:
            return false;
    }
}

std::string LogOf(SNDFILE* file) {
    std::vector<char> log(kLogBytes, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    log.back() = '\0';
    return log.data();
}

// libsndfile cuts a data chunk that runs past the end of the file to what the file holds, and
// only its log keeps what the header declared, as "data : DECLARED (should be PRESENT)".
std::string ShortDataChunk(const std::string& log) {
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        char name[8] = {};
        long long declared = 0;
        long long present = 0;
        if (std::sscanf(line.c_str(), " %7s : %lld (should be %lld)", name, &declared, &present) != 3)
            continue;
        const std::string chunk = name;
        if ((chunk == "data" || chunk == "SSND") && declared > present && present >= 0) {
            return "shorter than its header says (" + std::to_string(present) + " of the " +
                   std::to_string(declared) + " data bytes it declares)";
        }
    }
    return "";
}

class SndfileSource final : public AudioSource {
public:
    SndfileSource(SndfileHandle file, const SF_INFO& info, std::int32_t channel,
                  std::unique_ptr<MemoryFile> memory)
        : m_memory(std::move(memory)),
          m_file(std::move(file)),
          m_info(info),
          m_channel(channel),
          m_asFloat(ReadsAsFloat(info.format)),
          m_framesPerRead(
              std::max<std::size_t>(1, kSamplesPerRead / static_cast<std::size_t>(info.channels))),
          m_openLog(LogOf(m_file.get())) {}

    std::int32_t Rate() const override { return m_info.samplerate; }
    std::int32_t Channels() const override { return PassesStereo() ? 2 : 1; }
    std::int64_t DeclaredFrames() const override { return DeclaresExactFrames(m_info) ? m_info.frames : -1; }
    bool SeeksExactly() const override { return m_memory == nullptr && SeeksToExactFrames(m_info); }

    bool SeekFrame(std::int64_t frame) override {
        if (!SeeksExactly() || sf_seek(m_file.get(), frame, SEEK_SET) != frame) return false;
        m_converted.clear();
        m_offset = 0;
        // The checks at the end count the frames from the start of the file.
        m_framesRead = frame;
        m_ended = false;
        m_failure.clear();
        return true;
    }

    std::size_t Read(std::int16_t* out, std::size_t count) override {
        if (!m_failure.empty()) throw InputError(m_failure);
        std::size_t written = 0;
        while (written < count) {
            if (m_offset == m_converted.size() && !RefillKeepingFailure(written)) break;
            const std::size_t n = std::min(count - written, m_converted.size() - m_offset);
            std::copy_n(m_converted.begin() + static_cast<std::ptrdiff_t>(m_offset), n, out + written);
            m_offset += n;
            written += n;
        }
        return written;
    }

private:
    bool PassesStereo() const { return m_channel == 0 && m_info.channels == 2; }

    // Elements read before a failure are handed out first; the failure comes with the next call.
    bool RefillKeepingFailure(std::size_t written) {
        try {
            return Refill();
        } catch (const InputError& error) {
            if (written == 0) throw;
            m_failure = error.what();
            return false;
        }
    }

    bool Refill() {
        if (m_ended) return false;
        const auto channels = static_cast<std::size_t>(m_info.channels);
        const auto wanted = static_cast<sf_count_t>(m_framesPerRead);
        sf_count_t frames = 0;
        if (m_asFloat) {
            m_floats.resize(m_framesPerRead * channels);
            frames = sf_readf_float(m_file.get(), m_floats.data(), wanted);
        } else {
            m_ints.resize(m_framesPerRead * channels);
            frames = sf_readf_int(m_file.get(), m_ints.data(), wanted);
        }
        if (frames <= 0 || frames > wanted) {
            m_ended = true;
            if (sf_error(m_file.get()) != SF_ERR_NO_ERROR) {
                throw InputError(std::string("read failed (") + sf_strerror(m_file.get()) + ")");
            }
            CheckComplete();
            return false;
        }
        m_framesRead += frames;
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

    // A file that ends early reads like a shorter file, with no error from libsndfile: cut
    // before it was opened, the header says more than the file holds (for Ogg, which has no
    // such header, the search for the stream's last page at the open came up empty); cut while
    // it is read, fewer frames arrive than were there at the start.
    void CheckComplete() const {
        if (DeclaresExactFrames(m_info) && m_framesRead < m_info.frames) {
            throw InputError("shorter than its header says (ended after " + std::to_string(m_framesRead) +
                             " of the " + std::to_string(m_info.frames) + " frames it declares)");
        }
        const std::string shortData = ShortDataChunk(m_openLog);
        if (!shortData.empty()) throw InputError(shortData);
        if ((m_info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG && m_info.seekable != 0 &&
            m_info.frames == std::numeric_limits<sf_count_t>::max()) {
            throw InputError("cut short (the Ogg stream has no last page)");
        }
    }

    std::int16_t Sample(std::size_t index) const {
        return m_asFloat ? ClipToShort(double{m_floats[index]} * kFloatFullScale) : IntToShort(m_ints[index]);
    }

    std::unique_ptr<MemoryFile> m_memory;  // outlives the handle that reads it
    SndfileHandle m_file;
    SF_INFO m_info;
    std::int32_t m_channel;
    bool m_asFloat;
    std::size_t m_framesPerRead;
    std::string m_openLog;
    std::vector<float> m_floats;
    std::vector<int> m_ints;
    std::vector<std::int16_t> m_converted;
    std::size_t m_offset = 0;
    std::int64_t m_framesRead = 0;
    bool m_ended = false;
    std::string m_failure;
};

}  // namespace

std::unique_ptr<AudioSource> MakeSndfileSource(SndfileHandle file, const SF_INFO& info, std::int32_t channel,
                                               std::unique_ptr<MemoryFile> memory) {
    return std::make_unique<SndfileSource>(std::move(file), info, channel, std::move(memory));
}

}  // namespace dtmf2

#include "audio/sndfile_source.h"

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

std::int16_t ToShort(short value) { return value; }
std::int16_t ToShort(int value) { return IntToShort(value); }
std::int16_t ToShort(float value) { return ClipToShort(double{value} * kFloatFullScale); }

sf_count_t ReadFramesInto(SNDFILE* file, short* out, sf_count_t frames) {
    return sf_readf_short(file, out, frames);
}
sf_count_t ReadFramesInto(SNDFILE* file, int* out, sf_count_t frames) {
    return sf_readf_int(file, out, frames);
}
sf_count_t ReadFramesInto(SNDFILE* file, float* out, sf_count_t frames) {
    return sf_readf_float(file, out, frames);
}

// Containers libsndfile reads and seeks in itself, with its plain sample codecs (PCM, A-law,
// mu-law, floats) or FLAC's.
bool InPlainContainer(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
        case SF_FORMAT_AIFF:
        case SF_FORMAT_AU:
        case SF_FORMAT_CAF:
        case SF_FORMAT_W64:
        case SF_FORMAT_RAW:
        case SF_FORMAT_FLAC:
            return true;
        default:
            return false;
    }
}

// Samples of at most 16 bits in those containers come as ints that are the 16-bit value
// shifted up, so the rounding of the int path gives back exactly the shorts libsndfile reads
// directly. Wider samples would be truncated as shorts, not rounded, and other containers may
// bring codecs of their own, so both keep the int path.
bool ReadsAsShort(int format) {
    if (!InPlainContainer(format)) return false;
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return true;
        default:
            return false;
    }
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
    if (info.seekable == 0 || !DeclaresExactFrames(info) || !InPlainContainer(info.format)) return false;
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

enum class SampleType { Short, Int, Float };

SampleType SampleTypeOf(int format) {
    if (ReadsAsShort(format)) return SampleType::Short;
    return ReadsAsFloat(format) ? SampleType::Float : SampleType::Int;
}

class SndfileSource final : public AudioSource {
public:
    SndfileSource(SndfileInput input, std::int32_t channel)
        : m_input(std::move(input)),
          m_file(m_input.handle.get()),
          m_info(m_input.info),
          m_channel(channel),
          m_fileChannels(static_cast<std::size_t>(m_info.channels)),
          m_outChannels(channel == 0 && m_info.channels == 2 ? 2 : 1),
          m_type(SampleTypeOf(m_info.format)),
          m_framesPerRead(std::max<std::size_t>(1, kSamplesPerRead / m_fileChannels)),
          m_completeness(m_input) {}

    std::int32_t Rate() const override { return m_info.samplerate; }
    std::int32_t Channels() const override { return static_cast<std::int32_t>(m_outChannels); }
    std::int64_t DeclaredFrames() const override { return DeclaresExactFrames(m_info) ? m_info.frames : -1; }
    // Bytes in memory and streams are read only in order.
    bool SeeksExactly() const override {
        return m_input.file != nullptr && !m_input.file->stream && SeeksToExactFrames(m_info);
    }

    bool SeekFrame(std::int64_t frame) override {
        if (!SeeksExactly() || sf_seek(m_file, frame, SEEK_SET) != frame) return false;
        m_partFrame.clear();
        m_partOffset = 0;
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
            if (m_partOffset < m_partFrame.size()) {
                const std::size_t n = std::min(count - written, m_partFrame.size() - m_partOffset);
                std::copy_n(m_partFrame.begin() + static_cast<std::ptrdiff_t>(m_partOffset), n,
                            out + written);
                m_partOffset += n;
                written += n;
                continue;
            }
            const std::size_t frames = (count - written) / m_outChannels;
            if (frames > 0) {
                const std::size_t got = ReadKeepingFailure(out + written, frames, written);
                if (got == 0) break;
                written += got * m_outChannels;
            } else {
                // Less than a frame is wanted: the rest of the frame waits for the next call.
                m_partFrame.resize(m_outChannels);
                m_partOffset = 0;
                if (ReadKeepingFailure(m_partFrame.data(), 1, written) == 0) {
                    m_partFrame.clear();
                    break;
                }
            }
        }
        return written;
    }

private:
    // Elements read before a failure are handed out first; the failure comes with the next call.
    std::size_t ReadKeepingFailure(std::int16_t* out, std::size_t frames, std::size_t written) {
        try {
            return ReadFrames(out, frames);
        } catch (const InputError& error) {
            if (written == 0) throw;
            m_failure = error.what();
            return 0;
        }
    }

    // Up to `frames` frames as they are handed out, into `out`; 0 at the end.
    std::size_t ReadFrames(std::int16_t* out, std::size_t frames) {
        if (m_ended) return 0;
        switch (m_type) {
            case SampleType::Short:
                if (m_fileChannels == m_outChannels) {
                    // The file's layout is the one handed out, so libsndfile writes straight into `out`.
                    const auto wanted = static_cast<sf_count_t>(frames);
                    return Accepted(sf_readf_short(m_file, out, wanted), wanted);
                }
                return ReadConverted(m_shorts, out, frames);
            case SampleType::Int:
                return ReadConverted(m_ints, out, frames);
            case SampleType::Float:
                return ReadConverted(m_floats, out, frames);
        }
        return 0;
    }

    template <typename Sample>
    std::size_t ReadConverted(std::vector<Sample>& samples, std::int16_t* out, std::size_t frames) {
        const std::size_t count = std::min(frames, m_framesPerRead);
        samples.resize(count * m_fileChannels);
        const auto wanted = static_cast<sf_count_t>(count);
        const std::size_t got = Accepted(ReadFramesInto(m_file, samples.data(), wanted), wanted);
        Convert(samples.data(), got, out);
        return got;
    }

    // The frames a read gave, or 0 at the end of the input, which throws if the input failed
    // or turned out shorter than it declared.
    std::size_t Accepted(sf_count_t frames, sf_count_t wanted) {
        if (frames <= 0 || frames > wanted) {
            m_ended = true;
            if (sf_error(m_file) != SF_ERR_NO_ERROR) {
                throw InputError(std::string("read failed (") + sf_strerror(m_file) + ")");
            }
            CheckComplete();
            return 0;
        }
        m_framesRead += frames;
        return static_cast<std::size_t>(frames);
    }

    template <typename Sample>
    void Convert(const Sample* in, std::size_t frames, std::int16_t* out) const {
        if (m_fileChannels == m_outChannels) {
            std::transform(in, in + frames * m_fileChannels, out,
                           [](Sample value) { return ToShort(value); });
        } else if (m_channel > 0) {
            const Sample* picked = in + (m_channel - 1);
            for (std::size_t f = 0; f < frames; ++f) out[f] = ToShort(picked[f * m_fileChannels]);
        } else {
            for (std::size_t f = 0; f < frames; ++f) {
                const Sample* frame = in + f * m_fileChannels;
                double sum = 0.0;
                for (std::size_t c = 0; c < m_fileChannels; ++c) sum += ToShort(frame[c]);
                out[f] = ClipToShort(sum / static_cast<double>(m_fileChannels));
            }
        }
    }

    void CheckComplete() const {
        const std::string shortfall = m_completeness.Shortfall(m_framesRead);
        if (!shortfall.empty()) throw InputError(shortfall);
    }

    SndfileInput m_input;
    SNDFILE* m_file;
    SF_INFO m_info;
    std::int32_t m_channel;
    std::size_t m_fileChannels;
    std::size_t m_outChannels;
    SampleType m_type;
    std::size_t m_framesPerRead;
    InputCompleteness m_completeness;
    std::vector<short> m_shorts;
    std::vector<int> m_ints;
    std::vector<float> m_floats;
    std::vector<std::int16_t> m_partFrame;  // a frame of which the caller wanted less than all
    std::size_t m_partOffset = 0;
    std::int64_t m_framesRead = 0;
    bool m_ended = false;
    std::string m_failure;
};

}  // namespace

InputCompleteness::InputCompleteness(const SndfileInput& input) : m_info(input.info) {
    // libsndfile reads a WAV file's short data chunk as the whole of it and keeps what was
    // declared only in its log; other containers it reads the same way without a word.
    m_shortData = ShortDataOf(input.layout);
    if (m_shortData.empty()) m_shortData = ShortDataChunk(LogOf(input.handle.get()));
}

// A file that ends early reads like a shorter file, with no error from libsndfile: cut before it
// was opened, the header says more than the file holds (for Ogg, which has no such header, the
// search for the stream's last page at the open came up empty); cut while it is read, fewer
// frames arrive than were there at the start.
std::string InputCompleteness::Shortfall(std::int64_t framesRead) const {
    if (DeclaresExactFrames(m_info) && framesRead < m_info.frames) {
        return "shorter than its header says (ended after " + std::to_string(framesRead) + " of the " +
               std::to_string(m_info.frames) + " frames it declares)";
    }
    if (!m_shortData.empty()) return m_shortData;
    if ((m_info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG && m_info.seekable != 0 &&
        m_info.frames == std::numeric_limits<sf_count_t>::max()) {
        return "cut short (the Ogg stream has no last page)";
    }
    return "";
}

std::unique_ptr<AudioSource> MakeSndfileSource(SndfileInput input, std::int32_t channel) {
    return std::make_unique<SndfileSource>(std::move(input), channel);
}

}  // namespace dtmf2

#include "redact_file.h"
#include "redact_verify.h"
#include "stale_temporaries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "audio/sndfile_source.h"
#include "stop_signals.h"

namespace dtmf2 {
namespace {

// Counted in frames: the buffer holds this many times the number of channels.
constexpr sf_count_t kFramesPerRead = 4096;
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;

// A failure of one file; the message says why, without the input's name.
class RedactError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads errno, so it must run before another call can change it.
std::string SystemError() { return std::strerror(errno); }

SndfileInput OpenInput(const std::string& path) {
    try {
        return OpenSndfileForReading(path);
    } catch (const InputError& error) {
        throw RedactError(error.what());
    }
}

// Several jobs may get here together. A function-local static is initialised by one thread while
// the others wait, so none of them can take the temporary 0 for the real mask.
mode_t CurrentUmask() {
    // umask can only be read by setting it; done once, before any file of ours depends on it.
    static const mode_t mask = [] {
        const mode_t previous = ::umask(0);
        ::umask(previous);
        return previous;
    }();
    return mask;
}

// A hidden file beside the target that becomes the target only when Commit succeeds; removed
// otherwise, so that a failure leaves the target as it was. A target that exists and is no
// regular file (/dev/null, a pipe) is written to directly: renaming over it would replace it.
class TempFile {
public:
    explicit TempFile(const std::string& target) : m_target(target) {
        struct stat status {};
        if (::stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            m_fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
            if (m_fd < 0) Fail();
            m_direct = true;
            return;
        }
        // A link is followed, so that the file it names is replaced and the link stays.
        char resolved[PATH_MAX];
        if (::realpath(target.c_str(), resolved) != nullptr)
            m_final = resolved;
        else
            m_final = target;
        RemoveStaleTemporaries(m_final);
        std::string pattern = TemporaryPattern(m_final);
        m_fd = ::mkstemp(pattern.data());
        if (m_fd < 0) throw RedactError("cannot write " + target + " (" + SystemError() + ")");
        m_path = pattern;
        // An existing target keeps its permissions; a new one gets those of any new file.
        struct stat existing {};
        m_existing = ::stat(m_final.c_str(), &existing) == 0;
        const mode_t mode =
            m_existing ? (existing.st_mode & kPermissionBits) : (kNewFileMode & ~CurrentUmask());
        if (::fchmod(m_fd, mode) != 0) Fail();
        if (m_existing) {
            m_owner = existing.st_uid;
            m_group = existing.st_gid;
            m_links = existing.st_nlink;
        }
    }
    ~TempFile() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_committed && !m_direct) ::unlink(m_path.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int Descriptor() const { return m_fd; }
    // The file written to: the temporary, or the target itself when it is no regular file.
    const std::string& WrittenPath() const { return m_direct ? m_target : m_path; }
    bool Direct() const { return m_direct; }

    // An existing target with other names (hard links), or whose owner the copy cannot be given,
    // is rewritten in place from the complete, synced copy, so that it stays the same file with
    // the same owner, group and names; any other is replaced by the copy at once.
    void Commit() {
        if (!m_direct && ::fsync(m_fd) != 0) Fail();
        const bool rewrite = !m_direct && m_existing && (m_links > 1 || !GiveOwner());
        if (rewrite) RewriteTarget();
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) Fail();
        if (m_direct) return;
        if (rewrite) {
            ::unlink(m_path.c_str());
        } else if (::rename(m_path.c_str(), m_final.c_str()) != 0) {
            Fail();
        }
        m_committed = true;
    }

    [[noreturn]] void Fail() const {
        throw RedactError("cannot write " + m_target + " (" + SystemError() + ")");
    }

private:
    // Gives the copy the target's owner and group, where it has not got them already.
    bool GiveOwner() const {
        struct stat copy {};
        if (::fstat(m_fd, &copy) != 0) Fail();
        if (copy.st_uid == m_owner && copy.st_gid == m_group) return true;
        return ::fchown(m_fd, m_owner, m_group) == 0;
    }

    void RewriteTarget() const {
        const int target = ::open(m_final.c_str(), O_WRONLY | O_CLOEXEC);
        if (target < 0) Fail();
        const struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{target};
        std::vector<char> buffer(1 << 16);
        off_t at = 0;
        for (;;) {
            const ssize_t got = ::pread(m_fd, buffer.data(), buffer.size(), at);
            if (got < 0) Fail();
            if (got == 0) break;
            for (ssize_t done = 0; done < got;) {
                const ssize_t put =
                    ::pwrite(target, buffer.data() + done, static_cast<std::size_t>(got - done), at + done);
                if (put < 0) Fail();
                done += put;
            }
            at += got;
        }
        if (::ftruncate(target, at) != 0 || ::fsync(target) != 0) Fail();
    }

    std::string m_target;
    std::string m_final;  // the target with links resolved
    std::string m_path;
    int m_fd = -1;
    bool m_committed = false;
    bool m_direct = false;
    bool m_existing = false;  // the target was there; then its owner, group and number of names
    uid_t m_owner = 0;
    gid_t m_group = 0;
    nlink_t m_links = 1;
};

// The overloads let RedactSamples be written once for the three sample types. Reading counts
// frames, while WriteItems below counts single samples over all channels.
sf_count_t ReadFrames(SNDFILE* file, std::int32_t* samples, sf_count_t frames) {
    return sf_readf_int(file, samples, frames);
}
sf_count_t ReadFrames(SNDFILE* file, float* samples, sf_count_t frames) {
    return sf_readf_float(file, samples, frames);
}
sf_count_t ReadFrames(SNDFILE* file, double* samples, sf_count_t frames) {
    return sf_readf_double(file, samples, frames);
}
sf_count_t WriteItems(SNDFILE* file, const std::int32_t* samples, sf_count_t items) {
    return sf_write_int(file, samples, items);
}
sf_count_t WriteItems(SNDFILE* file, const float* samples, sf_count_t items) {
    return sf_write_float(file, samples, items);
}
sf_count_t WriteItems(SNDFILE* file, const double* samples, sf_count_t items) {
    return sf_write_double(file, samples, items);
}

// Tells the progress how far through its file the input is, by the frames its header declares;
// the whole file counts as done once this is destroyed.
class ProgressCounter {
public:
    ProgressCounter(FileProgress* progress, std::int64_t fileBytes)
        : m_progress(progress), m_fileBytes(fileBytes) {}

    // 480000 frames at 48000 Hz add 10000 ms. The cap keeps the conversion to an integer in range
    // for absurd headers, and a length of zero or less adds nothing.
    void Declare(std::int64_t declaredFrames, std::int32_t rate) {
        m_declaredFrames = declaredFrames;
        constexpr double kMsPerSecond = 1000.0;
        constexpr double kMaxDeclaredMs = 1e12;  // a header may declare any length
        if (m_progress != nullptr && declaredFrames > 0) {
            const double ms = static_cast<double>(declaredFrames) / rate * kMsPerSecond;
            m_progress->declaredMs.fetch_add(static_cast<std::int64_t>(std::min(ms, kMaxDeclaredMs)));
        }
    }
    // Runs on failure too, so a file that stops halfway still counts in full towards the shared
    // total.
    ~ProgressCounter() { Count(m_fileBytes); }
    ProgressCounter(const ProgressCounter&) = delete;
    ProgressCounter& operator=(const ProgressCounter&) = delete;

    // For a file of 1000000 bytes declaring 10000 frames, the first 4096 frames give a share of
    // 0.4096, or 409600 bytes. The share stops at 1 because a file may hold more frames than it
    // declares.
    void Frames(std::int64_t frames) {
        m_frames += frames;
        if (m_declaredFrames <= 0) return;
        const double share =
            std::min(1.0, static_cast<double>(m_frames) / static_cast<double>(m_declaredFrames));
        Count(static_cast<std::int64_t>(share * static_cast<double>(m_fileBytes)));
    }

private:
    // `bytes` is this file's total so far, but bytesDone is shared between files, so just the
    // growth since the last call is added.
    void Count(std::int64_t bytes) {
        if (m_progress == nullptr) return;
        m_progress->bytesDone.fetch_add(bytes - m_counted);
        m_counted = bytes;
    }

    FileProgress* m_progress;
    std::int64_t m_fileBytes;
    std::int64_t m_declaredFrames = 0;
    std::int64_t m_frames = 0;
    std::int64_t m_counted = 0;
};

class Writer {
public:
    Writer(SNDFILE* file, const std::string& target) : m_file(file), m_target(target) {}

    // A writer of no file (a dry run) drops what it is given.
    template <typename Sample>
    void Write(std::vector<Sample>& samples) {
        if (m_file == nullptr) samples.clear();
        if (samples.empty()) return;
        const auto items = static_cast<sf_count_t>(samples.size());
        if (WriteItems(m_file, samples.data(), items) != items) {
            throw RedactError("cannot write " + m_target + " (" + sf_strerror(m_file) + ")");
        }
        samples.clear();
    }

private:
    SNDFILE* m_file;
    const std::string& m_target;
};

void CheckRedactor(dtmf::RedactorStatus status, std::int32_t rate) {
    if (status != dtmf::RedactorStatus::Ok) throw RedactError(DescribeRedactorFailure(status, rate));
}

// Samples go through in the type libsndfile keeps them in without loss for the file's encoding,
// so that what is not redacted is written back bit for bit.
template <typename Sample>
void RedactSamples(SNDFILE* in, SNDFILE* out, const std::string& target, const SF_INFO& info,
                   const InputCompleteness& completeness, const dtmf::RedactorSettings& settings,
                   ProgressCounter& progress, RedactResult& result) {
    dtmf::Redactor<Sample> redactor(settings);
    CheckRedactor(redactor.Status(), info.samplerate);
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<Sample> block(static_cast<std::size_t>(kFramesPerRead) * channels);
    std::vector<Sample> redacted;
    redacted.reserve(block.size());
    std::vector<dtmf::RedactedSpan> spans;
    Writer writer(out, target);
    std::int64_t frames = 0;
    for (;;) {
        // A signal leaves the target as it was: the copy is removed with the error.
        if (StopSignals::Caught() != 0) throw RedactError(StopSignals::Reason());
        const sf_count_t got = ReadFrames(in, block.data(), kFramesPerRead);
        if (got <= 0) {
            if (sf_error(in) != SF_ERR_NO_ERROR) {
                throw RedactError(std::string("read failed (") + sf_strerror(in) + ")");
            }
            // Frames the file does not hold are no redaction of it: the copy is not kept.
            const std::string shortfall = completeness.Shortfall(frames);
            if (!shortfall.empty())
                throw RedactError(shortfall + (out == nullptr ? "" : "; " + target + " is left as it was"));
            break;
        }
        CheckRedactor(redactor.Push(block.data(), static_cast<std::size_t>(got) * channels, redacted, spans),
                      info.samplerate);
        writer.Write(redacted);
        frames += got;
        progress.Frames(got);
    }
    CheckRedactor(redactor.Finish(redacted, spans), info.samplerate);
    writer.Write(redacted);
    const double rate = info.samplerate;
    result.seconds = static_cast<double>(frames) / rate;
    for (const dtmf::RedactedSpan& span : spans)
        result.spans.push_back(SecondsOf(span, info.samplerate, info.channels));
}

enum class SampleKind { Int, Float, Double };

// The mask strips the container and byte order, leaving the encoding. Lossy codecs decode to
// floating point and so go through as float. Integer encodings fit in 32 bits: a 16-bit sample
// 0x1234 is read as 0x12340000 and written back as 0x1234.
SampleKind KindOf(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_DOUBLE:
            return SampleKind::Double;
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
        case SF_FORMAT_MPEG_LAYER_I:
        case SF_FORMAT_MPEG_LAYER_II:
        case SF_FORMAT_MPEG_LAYER_III:
            return SampleKind::Float;
        default:
            return SampleKind::Int;
    }
}

// Copies the text tags, such as title and artist. It is called before the first sample is written,
// so that they can go in front of the audio.
void CopyStrings(SNDFILE* in, SNDFILE* out) {
    for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type) {
        const char* text = sf_get_string(in, type);
        if (text != nullptr) sf_set_string(out, type, text);
    }
}

// Redacts `in` into `out` (none: a dry run) in the sample type its format holds without loss.
void RedactWith(const SndfileInput& opened, SNDFILE* out, const std::string& target,
                const dtmf::RedactorSettings& settings, ProgressCounter& progress, RedactResult& result) {
    SNDFILE* in = opened.handle.get();
    const SF_INFO& info = opened.info;
    const InputCompleteness completeness(opened);
    switch (KindOf(info.format)) {
        case SampleKind::Int:
            RedactSamples<std::int32_t>(in, out, target, info, completeness, settings, progress, result);
            break;
        case SampleKind::Float:
            RedactSamples<float>(in, out, target, info, completeness, settings, progress, result);
            break;
        case SampleKind::Double:
            RedactSamples<double>(in, out, target, info, completeness, settings, progress, result);
            break;
    }
}

void Redact(const std::string& input, const std::string& target, const RedactChoices& choices,
            ProgressCounter& progress, RedactResult& result) {
    const SndfileInput opened = OpenInput(input);
    const SF_INFO& info = opened.info;
    SNDFILE* in = opened.handle.get();
    progress.Declare(info.frames, info.samplerate);
    const dtmf::RedactorSettings settings = RedactorSettingsFor(info.samplerate, info.channels, choices);
    if (choices.dryRun) {
        RedactWith(opened, nullptr, target, settings, progress, result);
        return;
    }

    struct stat link {};
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (!choices.writeThroughLinks)
            throw RedactError(target + " is a symbolic link; --force writes the copy to the file it names");
        // A link that names no file is most likely stale or planted: a copy of the recording
        // is not put wherever it points, nor in place of the link.
        struct stat named {};
        if (::stat(target.c_str(), &named) != 0) {
            throw RedactError(target + " is a symbolic link to no file (" + SystemError() +
                              "); give the path of the file to be written");
        }
    }
    TempFile temp(target);
    SF_INFO outInfo{};
    outInfo.samplerate = info.samplerate;
    outInfo.channels = info.channels;
    outInfo.format = info.format;
    if (sf_format_check(&outInfo) == 0) throw RedactError("this file type cannot be written back");
    std::string failure;
    SndfileHandle out = OpenSndfileForWriting(temp.Descriptor(), outInfo, failure);
    if (!out) throw RedactError("cannot write " + target + " (" + failure + ")");
    CopyStrings(in, out.get());

    RedactWith(opened, out.get(), target, settings, progress, result);
    sf_write_sync(out.get());
    if (sf_close(out.release()) != 0) temp.Fail();
    if (choices.verify) {
        if (temp.Direct())
            throw RedactError("--verify needs an output that is a regular file, to read it back");
        const std::string left = KeyLeftIn(temp.WrittenPath());
        if (!left.empty()) {
            throw RedactError("verification failed: " + left + "; " + target +
                              (target == input ? " is kept as it was" : " was not written"));
        }
    }
    temp.Commit();
}

}  // namespace

std::string DescribeRedactorFailure(dtmf::RedactorStatus status, std::int32_t rate) {
    if (status == dtmf::RedactorStatus::InvalidSettings && (rate < 1 || rate > dtmf::kMaxInputRate)) {
        return "the sample rate of " + std::to_string(rate) + " Hz is outside the 1 to " +
               std::to_string(dtmf::kMaxInputRate) + " Hz that redaction takes";
    }
    return dtmf::DescribeRedactorStatus(status);
}

RedactedSpanSeconds SecondsOf(const dtmf::RedactedSpan& span, std::int32_t rate, std::int32_t channels) {
    RedactedSpanSeconds seconds;
    seconds.start = static_cast<double>(span.startFrame) / rate;
    seconds.end = static_cast<double>(span.endFrame) / rate;
    seconds.keys = span.keys;
    for (std::int32_t c = 0; c < channels; ++c) {
        const bool replaced =
            c >= 32 ? (span.channelMask & 0x80000000u) != 0 : (span.channelMask >> c & 1u) != 0;
        if (replaced) {
            seconds.channels.push_back(c + 1);
        } else {
            seconds.everyChannel = false;
        }
    }
    return seconds;
}

dtmf::RedactorSettings RedactorSettingsFor(std::int32_t rate, std::int32_t channels,
                                           const RedactChoices& choices) {
    constexpr double kMsPerSecond = 1000.0;
    dtmf::RedactorSettings settings;
    settings.rate = rate;
    settings.channels = channels;
    settings.fill = choices.fill;
    settings.allChannels = choices.allChannels;
    if (choices.minDurationMs >= 0.0) settings.minDurationMs = choices.minDurationMs;
    if (choices.maxTwistDb >= 0.0) settings.maxTwistDb = choices.maxTwistDb;
    if (choices.maxOffsetPercent >= 0.0) settings.maxOffsetPercent = choices.maxOffsetPercent;
    if (choices.minToneShare >= 0.0) settings.minToneShare = choices.minToneShare;
    if (choices.marginMs >= 0.0) settings.marginFrames = std::llround(choices.marginMs / kMsPerSecond * rate);
    return settings;
}

RedactResult RedactFile(const std::string& input, const std::string& target, const RedactChoices& choices,
                        std::int64_t fileBytes, FileProgress* progress) noexcept {
    RedactResult result;
    result.name = input;
    result.output = target;
    try {
        // Lives inside the try block, so the file is counted as done before the result is
        // returned, whether or not Redact throws.
        ProgressCounter counter(progress, fileBytes);
        Redact(input, target, choices, counter, result);
        result.ok = true;
    } catch (const RedactError& error) {
        result.error = error.what();
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    // The spans are filled in before the output is closed and renamed, so a failure there would
    // otherwise leave spans that no output reflects.
    if (!result.ok) result.spans.clear();
    return result;
}

}  // namespace dtmf2

/*
 * Renders a key string as tones and writes it to an audio file in blocks of a fixed size. Settings
 * that cannot work are refused with UsageError before any file is made; later failures print a
 * message and return an exit status. The order is open, write, commit: for a regular file the
 * samples go to a temporary, and only the commit moves it to the requested name, so each early
 * return can leave the cleanup to the destructors.
 */
#include "generate.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "dtmf/keypad.h"
#include "stale_temporaries.h"
#include "stop_signals.h"
#include "decoding/tone_synth.h"

namespace dtmf2 {
namespace {

constexpr double kHighestColumnHz = dtmf::kNominalColumnHz.back();
constexpr double kMsPerSecond = 1000.0;
constexpr double kPercent = 100.0;
// A tone needs more than two samples per cycle.
constexpr double kMinSamplesPerCycle = 2.0;
constexpr std::size_t kFramesPerWrite = 4096;
// Narrowed by the umask in Open: 022 leaves 0644.
constexpr mode_t kNewFileMode = 0666;

std::string LowerExtension(const std::string& path) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    // A dot in a folder name is no extension: a.b/c gives none, while x.FLAC gives flac.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

int SubtypeOf(SampleEncoding encoding, int major) {
    switch (encoding) {
        case SampleEncoding::Pcm8:
            // 8-bit WAV samples are unsigned; the other types chosen here store them signed.
            return major == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
        case SampleEncoding::Pcm16:
            return SF_FORMAT_PCM_16;
        case SampleEncoding::Pcm24:
            return SF_FORMAT_PCM_24;
        case SampleEncoding::Pcm32:
            return SF_FORMAT_PCM_32;
        case SampleEncoding::Float:
            return SF_FORMAT_FLOAT;
    }
    return SF_FORMAT_PCM_16;
}

// WAV unless the file name asks for FLAC, Ogg/Vorbis or AIFF.
int FileFormat(const std::string& path, SampleEncoding encoding) {
    const std::string extension = LowerExtension(path);
    // Vorbis has no sample width, so `encoding` is ignored.
    if (extension == "ogg" || extension == "oga") return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    const int major = extension == "flac"                           ? SF_FORMAT_FLAC
                      : (extension == "aif" || extension == "aiff") ? SF_FORMAT_AIFF
                                                                    : SF_FORMAT_WAV;
    // Can give a pair the library cannot write, such as FLAC with float samples; RunGenerate
    // checks for that.
    return major | SubtypeOf(encoding, major);
}

struct SndfileCloser {
    // Serves the early returns, where the result of closing no longer matters; Commit closes by
    // hand to see it.
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

int Fail(const std::string& path, const std::string& what, const std::string& why) {
    std::fprintf(stderr, "dtmf2: %s: %s (%s)\n", path.c_str(), what.c_str(), why.c_str());
    return kExitFileFailed;
}

// The audio goes to a new file beside the output, which takes the output's name only once it
// is complete: a failure or a signal part-way leaves neither a partial file nor a damaged old
// one, and the temporary a killed run leaves is removed by the next run on that output. An
// output that is not a regular file (/dev/null, a pipe) is written to directly.
class OutputFile {
public:
    explicit OutputFile(const std::string& path) : m_path(path) {
        struct stat status {};
        // A path that does not exist yet fails stat and so takes the temporary route.
        m_direct = ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
    }
    ~OutputFile() {
        // `m_temporary` is set from the time the file exists until it has been renamed, so this
        // removes only an unfinished one.
        if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Returns an open file, or none with `why` set.
    SndfileHandle Open(SF_INFO& info, std::string& why) {
        if (m_direct) {
            SndfileHandle file(sf_open(m_path.c_str(), SFM_WRITE, &info));
            if (!file) why = sf_strerror(nullptr);
            return file;
        }
        RemoveStaleTemporaries(m_path);
        // mkstemp writes the chosen name back into this string, which therefore cannot be const.
        std::string name = TemporaryPattern(m_path);
        const int fd = ::mkstemp(name.data());
        if (fd < 0) {
            why = std::strerror(errno);
            return nullptr;
        }
        m_temporary = name;
        // mkstemp makes the file private; the output gets what a newly created file would.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, kNewFileMode & ~mask);
        // SF_TRUE makes sf_close close the descriptor too.
        SndfileHandle file(sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE));
        if (!file) {
            ::close(fd);
            why = sf_strerror(nullptr);
        }
        return file;
    }

    // Closes the file and gives it the output's name; false with `why` set when that fails.
    bool Commit(SndfileHandle file, std::string& why) {
        // Released first, or the handle would close the file a second time. Closing writes out
        // what is still buffered, so a full disk may show only here.
        const int closed = sf_close(file.release());
        if (closed != SF_ERR_NO_ERROR) {
            why = sf_error_number(closed);
            return false;
        }
        if (m_temporary.empty()) return true;
        if (std::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
            why = std::strerror(errno);
            return false;
        }
        // The temporary name is gone now; the destructor must have nothing to unlink.
        m_temporary.clear();
        return true;
    }

private:
    std::string m_path;
    std::string m_temporary;
    bool m_direct = false;
};

}  // namespace

int RunGenerate(const GenerateOptions& options) {
    const double highest = kHighestColumnHz * (1.0 + options.offsetPercent / kPercent);
    // With no offset the top column is 1633 Hz, so the rate must exceed 3266 Hz; exactly twice is
    // refused too.
    if (highest * kMinSamplesPerCycle >= options.rate) {
        throw UsageError("generate: --rate " + std::to_string(options.rate) + " cannot carry the " +
                         std::to_string(static_cast<int>(highest)) + " Hz column tone");
    }
    ToneSettings tones;
    tones.rate = options.rate;
    tones.toneSeconds = options.toneMs / kMsPerSecond;
    tones.pauseSeconds = options.pauseMs / kMsPerSecond;
    tones.levelDbfs = options.levelDbfs;
    tones.twistDb = options.twistDb;
    tones.offsetPercent = options.offsetPercent;
    tones.addNoise = options.addNoise;
    tones.snrDb = options.snrDb;
    tones.seed = options.seed;
    KeySignal signal(options.keys, tones);

    SF_INFO info{};
    info.samplerate = options.rate;
    info.channels = options.channels;
    info.format = FileFormat(options.output, options.encoding);
    if (sf_format_check(&info) == 0) {
        throw UsageError("generate: " + options.output + ": this file type cannot hold that encoding");
    }
    const StopSignals signals;
    // Declared after `signals` and before `file`: on any return the file is closed first, then the
    // temporary removed, then `signals` destroyed.
    OutputFile output(options.output);
    std::string why;
    SndfileHandle file = output.Open(info, why);
    if (!file) return Fail(options.output, "cannot write", why);
    // Row, column and noise add up and can pass full scale; without clipping, integer samples
    // could wrap round.
    sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

    const auto channels = static_cast<std::size_t>(options.channels);
    std::vector<double> mono(kFramesPerWrite);
    std::vector<double> frames(kFramesPerWrite * channels);
    // Next gives 0 once the signal is used up, which ends the loop.
    for (std::size_t n = signal.Next(mono.data(), mono.size()); n > 0;
         n = signal.Next(mono.data(), mono.size())) {
        if (StopSignals::Caught() != 0) return Fail(options.output, "not written", StopSignals::Reason());
        for (std::size_t i = 0; i < n; ++i) {
            // Frame 2 of a stereo file fills elements 4 and 5.
            std::fill_n(frames.begin() + static_cast<std::ptrdiff_t>(i * channels), channels, mono[i]);
        }
        const auto wanted = static_cast<sf_count_t>(n);
        if (sf_writef_double(file.get(), frames.data(), wanted) != wanted) {
            return Fail(options.output, "write failed", sf_strerror(file.get()));
        }
    }
    if (!output.Commit(std::move(file), why)) return Fail(options.output, "write failed", why);
    return kExitSuccess;
}

}  // namespace dtmf2

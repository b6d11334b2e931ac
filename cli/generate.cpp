#include "generate.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "dtmf/keypad.h"
#include "tone_synth.h"

namespace dtmf2 {
namespace {

constexpr double kHighestColumnHz = dtmf::kNominalColumnHz.back();
constexpr double kMsPerSecond = 1000.0;
constexpr double kPercent = 100.0;
// A tone needs more than two samples per cycle.
constexpr double kMinSamplesPerCycle = 2.0;

std::string LowerExtension(const std::string& path) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

int SubtypeOf(SampleEncoding encoding, int major) {
    switch (encoding) {
        case SampleEncoding::Pcm8:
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
    if (extension == "ogg" || extension == "oga") return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    const int major = extension == "flac"                           ? SF_FORMAT_FLAC
                      : (extension == "aif" || extension == "aiff") ? SF_FORMAT_AIFF
                                                                    : SF_FORMAT_WAV;
    return major | SubtypeOf(encoding, major);
}

struct SndfileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};

}  // namespace

int RunGenerate(const GenerateOptions& options) {
    const double highest = kHighestColumnHz * (1.0 + options.offsetPercent / kPercent);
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
    const std::vector<double> mono = SynthesizeKeys(options.keys, tones);

    SF_INFO info{};
    info.samplerate = options.rate;
    info.channels = options.channels;
    info.format = FileFormat(options.output, options.encoding);
    if (sf_format_check(&info) == 0) {
        throw UsageError("generate: " + options.output + ": this file type cannot hold that encoding");
    }
    const std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(options.output.c_str(), SFM_WRITE, &info));
    if (!file) {
        std::fprintf(stderr, "dtmf2: %s: cannot write (%s)\n", options.output.c_str(), sf_strerror(nullptr));
        return kExitFileFailed;
    }
    sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

    const auto channels = static_cast<std::size_t>(options.channels);
    std::vector<double> frames(mono.size() * channels);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        std::fill_n(frames.begin() + static_cast<std::ptrdiff_t>(i * channels), channels, mono[i]);
    }
    const auto wanted = static_cast<sf_count_t>(mono.size());
    if (sf_writef_double(file.get(), frames.data(), wanted) != wanted) {
        std::fprintf(stderr, "dtmf2: %s: write failed (%s)\n", options.output.c_str(),
                     sf_strerror(file.get()));
        return kExitFileFailed;
    }
    return kExitSuccess;
}

}  // namespace dtmf2

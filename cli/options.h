// Command-line parsing for both sub-commands.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "dtmf/key_detector.h"
#include "dtmf/recognizer_settings.h"
#include "audio/raw_format.h"

namespace dtmf2 {

// Exit statuses, documented in --help.
constexpr int kExitSuccess = 0;
constexpr int kExitFileFailed = 1;
constexpr int kExitUsage = 2;

// A bad command line; the message names the option or argument.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class OutputFormat { Text, Json, Csv };

// Raw standard input has no header, so these describe it.
constexpr std::int32_t kDefaultRawRate = 8000;
constexpr std::int32_t kDefaultRawChannels = 1;

// The ranges of the options the Python module shares live with what they bound, so that it
// refuses what dtmf2 refuses: rates and the verifying stages in dtmf/detector_limits.h, blocks
// in decoder.h, generate's in tone_synth.h. redact's margin is the tool's alone:
constexpr double kMaxMarginMs = 1000.0;

struct DecodeOptions {
    std::vector<std::string> inputs;  // "-" is raw standard input
    std::string filesFrom;            // a list of further inputs ("-": standard input); empty: none
    bool nullSeparated = false;       // the list's names end in NUL, not in a newline
    bool recursive = false;           // a folder stands for the files below it
    bool literal = false;             // the component's own reports instead of the verified detector's
    std::int32_t quality = dtmf::kDefaultQuality;
    std::int32_t threshold = dtmf::kDefaultThreshold;
    bool qualityGiven = false;  // verified mode has its own defaults for both
    bool thresholdGiven = false;
    // The verified detector's stages; the defaults are the library's.
    double maxGainDb = dtmf::DetectorSettings{}.maxGainDb;
    double mergeGapMs = dtmf::DetectorSettings{}.mergeGapMs;
    double minDurationMs = dtmf::DetectorSettings{}.minDurationMs;
    double maxTwistDb = dtmf::DetectorSettings{}.maxTwistDb;
    double maxOffsetPercent = dtmf::DetectorSettings{}.maxOffsetPercent;
    double minToneShare = dtmf::DetectorSettings{}.minToneShare;
    std::int64_t blockElements = 0;  // 0: the default for files or live input
    OutputFormat format = OutputFormat::Text;
    bool events = false;
    std::int32_t rawRate = kDefaultRawRate;
    std::int32_t rawChannels = kDefaultRawChannels;
    RawEncoding rawEncoding = RawEncoding::S16;
    bool rawBigEndian = false;
    std::int32_t channel = 0;  // 1-based channel to decode alone; 0: stereo as is, more channels mixed
    bool mix = false;          // stereo averaged to one signal before detection (verified mode)
    std::int32_t jobs = 0;     // 0: one per hardware thread
    // Packet captures: UDP ports ("5004", "10000-20000") whose traffic is RTP, and payload types
    // no SDP in the capture names ("101=telephone-event/8000"), as given and checked.
    std::vector<std::string> rtpPorts;
    std::vector<std::string> rtpPayloads;
};

enum class SampleEncoding { Pcm8, Pcm16, Pcm24, Pcm32, Float };

struct GenerateOptions {
    std::string keys;
    std::string output;
    std::int32_t rate = 8000;
    std::int32_t channels = 1;
    double toneMs = 100.0;
    double pauseMs = 100.0;
    double levelDbfs = -10.0;
    double twistDb = 0.0;
    double offsetPercent = 0.0;
    bool addNoise = false;
    double snrDb = 0.0;
    std::uint32_t seed = 1;
    SampleEncoding encoding = SampleEncoding::Pcm16;
};

enum class RedactTarget { None, Output, Suffix, InPlace };
enum class RedactFill { Silence, Noise, Tone };

struct RedactOptions {
    std::vector<std::string> inputs;  // "-" is raw standard input, written raw to standard output
    RedactTarget target = RedactTarget::None;
    std::string output;  // RedactTarget::Output; "-" standard output
    std::string suffix;  // RedactTarget::Suffix: put before the file's extension
    RedactFill fill = RedactFill::Silence;
    double marginMs = -1.0;  // negative: the library's default
    OutputFormat format = OutputFormat::Text;
    bool showKeys = false;
    bool allChannels = false;  // replace a press on every channel, not only where it was heard
    // The detector's limits; negative: redaction's own defaults.
    double minDurationMs = -1.0;
    double maxTwistDb = -1.0;
    double maxOffsetPercent = -1.0;
    double minToneShare = -1.0;
    bool verify = false;  // decode each copy again before keeping it
    bool force = false;   // write a copy through a target that is a symbolic link
    bool dryRun = false;  // report the spans, write nothing
    std::int32_t rawRate = kDefaultRawRate;
    std::int32_t rawChannels = kDefaultRawChannels;
    std::int32_t jobs = 0;  // 0: one per hardware thread
    // Packet captures: telephone-event packets "blank" (their event codes made 255) or "drop".
    std::string rtpEvents = "blank";
};

enum class Command { Help, Version, Decode, Generate, Redact };

struct ParsedCommand {
    Command command = Command::Help;
    std::string helpTopic;  // "", "decode", "generate" or "redact"
    DecodeOptions decode;
    GenerateOptions generate;
    RedactOptions redact;
};

// Throws UsageError.
ParsedCommand ParseCommandLine(const std::vector<std::string>& args);

}  // namespace dtmf2

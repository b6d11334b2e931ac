/*
 * Turns the argument strings into a ParsedCommand or throws UsageError with a message naming what
 * is wrong. ParseCommandLine picks the command and hands the remaining arguments, through one
 * ArgCursor, to that command's parser. There each argument is taken as an input or cut up by
 * Split, and the branch matching its name pulls the value from the cursor and range-checks it.
 * Rules that span several options are checked after the loop, when all arguments have been seen,
 * so options and inputs may come in any order. Nothing here opens a file.
 */
#include "options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "capture/capture_decoder.h"
#include "decoding/decoder.h"
#include "dtmf/detector_limits.h"
#include "dtmf/symbol.h"
#include "decoding/tone_synth.h"

namespace dtmf2 {
namespace {

// Upper bound of -j for decode and redact. The lower bound there is 1, so the 0 that stands for
// one job per hardware thread comes only from leaving the option out.
constexpr std::int64_t kMaxJobs = 1024;

// Walks the arguments; understands "--name value", "--name=value", "-x value" and "-xvalue".
class ArgCursor {
public:
    explicit ArgCursor(const std::vector<std::string>& args) : m_args(args) {}

    bool Done() const { return m_index >= m_args.size(); }
    const std::string& Peek() const { return m_args[m_index]; }
    // Has no bounds check: the caller must have seen Done() return false, as the parsing loops and
    // Value do.
    std::string Take() { return m_args[m_index++]; }

    // For an option that was matched as `name` (possibly with an attached value), the value.
    std::string Value(const std::string& name, const std::string& attached, bool hasAttached) {
        // An attached value counts even when it is empty: "--suffix=" yields "" and leaves the
        // next argument alone. Options that cannot take an empty value refuse it themselves.
        if (hasAttached) return attached;
        if (Done()) throw UsageError("option " + name + " needs a value");
        // The next argument is taken whatever it looks like, which is what lets "--level -20" pass
        // a negative number.
        return Take();
    }

private:
    // Only a reference is kept, so the vector must outlive the cursor.
    const std::vector<std::string>& m_args;
    std::size_t m_index = 0;
};

// strtoll and strtod also take leading blanks, a plus sign and (strtod) hexadecimal, none of
// which a number on this command line is meant to have.
bool IsDecimal(const std::string& text, bool allowFraction) {
    // The plus sign is let in for exponents such as "1e+3". Leaving out every other letter also
    // refuses "0x10", "inf" and "nan", which strtod would accept.
    const std::string allowed = allowFraction ? "0123456789.eE+-" : "0123456789-";
    if (text.empty() || text.find_first_not_of(allowed) != std::string::npos) return false;
    // The first character after an optional minus must be a digit, or a point where fractions are
    // allowed: "-.5" passes, while "+5", "-" and "e5" fail. This looks at the alphabet and the
    // start only; "1-2" passes here and is caught by the callers' check that the conversion
    // reached the end of the text.
    const std::size_t digit = text[0] == '-' ? 1 : 0;
    return digit < text.size() && (std::isdigit(static_cast<unsigned char>(text[digit])) != 0 ||
                                   (allowFraction && text[digit] == '.'));
}

// Converts first and judges afterwards: the text must have the plain form, be consumed whole, fit
// in long long and lie from `low` to `high`, both included. One message covers every failure and
// states the range.
std::int64_t ParseInteger(const std::string& option, const std::string& text, std::int64_t low,
                          std::int64_t high) {
    // strtoll sets errno on overflow but does not clear it on success, so an ERANGE left by an
    // earlier call would otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    // Base 10 is fixed, so a leading zero does not mean octal: "010" is ten.
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (!IsDecimal(text, false) || *end != '\0' || errno == ERANGE || value < low || value > high) {
        throw UsageError("option " + option + ": '" + text + "' is not an integer from " +
                         std::to_string(low) + " to " + std::to_string(high));
    }
    return value;
}

// %g drops trailing zeros, so a bound of 1000.0 reads "1000" in a message, where std::to_string
// would give "1000.000000".
std::string FormatBound(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The floating-point twin of ParseInteger, with the same inclusive bounds. The finite check stands
// apart from the range check because a NaN compares false with both bounds and would slip through
// them.
double ParseNumber(const std::string& option, const std::string& text, double low, double high) {
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (!IsDecimal(text, true) || *end != '\0' || errno == ERANGE || !std::isfinite(value) || value < low ||
        value > high) {
        throw UsageError("option " + option + ": '" + text + "' is not a number from " + FormatBound(low) +
                         " to " + FormatBound(high));
    }
    return value;
}

// A capture option's value, checked by the capture reader's own parser.
template <typename Value>
std::string CaptureOption(const std::string& option, const std::string& text,
                          bool (*parse)(const std::string&, Value&, std::string&)) {
    // The parsed value is dropped once it has served as the check. The options keep the text as it
    // was typed, so whoever uses it has to parse it again.
    Value parsed{};
    std::string error;
    if (!parse(text, parsed, error)) throw UsageError("option " + option + ": " + error);
    return text;
}

// Bundles the two outputs of ParsePayloadType, because CaptureOption works with parsers that fill
// a single value.
struct PayloadTypeOption {
    std::int32_t type = 0;
    dtmf::capture::PayloadFormat format;
};

// Adapts ParsePayloadType to the signature CaptureOption expects; the error text passes through
// unchanged.
bool ParsePayloadTypeOnly(const std::string& text, PayloadTypeOption& parsed, std::string& error) {
    return dtmf::capture::ParsePayloadType(text, parsed.type, parsed.format, error);
}

// Splits "--name=value" into its parts; other arguments come back whole with no value.
struct SplitOption {
    std::string name;
    std::string value;
    // Tells "--suffix=" (a value that is empty) from "--suffix" (no value attached), which an
    // empty `value` alone could not.
    bool hasValue = false;
};

// Cuts by form only and does not know which options exist. "--rate=8000" gives "--rate" and
// "8000", "-j4" gives "-j" and "4", and "--rate" or "-j" come back with no value. Short flags
// therefore cannot be bundled: "-r0" is "-r" with the value "0", which the flag's branch does not
// accept.
SplitOption Split(const std::string& arg) {
    SplitOption split;
    if (arg.rfind("--", 0) == 0) {
        // The first '=' splits, so a value may hold more of them: "--output=a=b" gives "a=b".
        // Without one, `eq` is npos and substr returns the whole argument.
        const auto eq = arg.find('=');
        split.name = arg.substr(0, eq);
        if (eq != std::string::npos) {
            split.value = arg.substr(eq + 1);
            split.hasValue = true;
        }
    } else if (arg.size() > 2 && arg[0] == '-') {
        split.name = arg.substr(0, 2);
        split.value = arg.substr(2);
        split.hasValue = true;
    } else {
        split.name = arg;
    }
    return split;
}

// A lone "-" is not an option, since it names standard input.
bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

OutputFormat ParseFormat(const std::string& text) {
    if (text == "text") return OutputFormat::Text;
    if (text == "json") return OutputFormat::Json;
    if (text == "csv") return OutputFormat::Csv;
    throw UsageError("option --format: '" + text + "' is not one of text, json, csv");
}

// Names decode's encodings of raw input; generate's --encoding has its own set in ParseEncoding.
// The match is exact and case-sensitive, and a name added to the table has to be added to the
// message too.
RawEncoding ParseRawEncoding(const std::string& text) {
    static const std::pair<const char*, RawEncoding> kNames[] = {
        {"s16", RawEncoding::S16},  {"s24", RawEncoding::S24}, {"s32", RawEncoding::S32},
        {"u8", RawEncoding::U8},    {"f32", RawEncoding::F32}, {"alaw", RawEncoding::Alaw},
        {"ulaw", RawEncoding::Ulaw}};
    for (const auto& [name, encoding] : kNames) {
        if (text == name) return encoding;
    }
    throw UsageError("option --encoding: '" + text + "' is not one of s16, s24, s32, u8, f32, alaw, ulaw");
}

bool ParseBigEndian(const std::string& text) {
    if (text == "little") return false;
    if (text == "big") return true;
    throw UsageError("option --endian: '" + text + "' is not one of little, big");
}

SampleEncoding ParseEncoding(const std::string& text) {
    if (text == "pcm8") return SampleEncoding::Pcm8;
    if (text == "pcm16") return SampleEncoding::Pcm16;
    if (text == "pcm24") return SampleEncoding::Pcm24;
    if (text == "pcm32") return SampleEncoding::Pcm32;
    if (text == "float") return SampleEncoding::Float;
    throw UsageError("option --encoding: '" + text + "' is not one of pcm8, pcm16, pcm24, pcm32, float");
}

// Quality and threshold go to the recogniser unchecked beyond the 32-bit range: it clamps them itself.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
// Ranges are compared in 64 bits before the cast, so a value kept within these two limits reaches
// std::int32_t unchanged.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Decode and redact take inputs up to the options' end ("--") and among them; true when `arg`
// was an input or that end.
bool TakeInput(const std::string& arg, bool& onlyFiles, std::vector<std::string>& inputs) {
    // `onlyFiles` is tested first, so after "--" even "-x" is an input, and so is a second "--".
    if (onlyFiles || !IsOption(arg)) {
        inputs.push_back(arg);
        return true;
    }
    if (arg == "--") {
        onlyFiles = true;
        return true;
    }
    return false;
}

// Raw standard input has no header, so its rate and layout are given: --rate and --channels.
// False for any other option.
bool TakeRawFormat(const SplitOption& opt, ArgCursor& cursor, std::int32_t& rate, std::int32_t& channels) {
    // The value is pulled from the cursor only once the name has matched. A false return therefore
    // leaves the cursor where it was, and the caller's later branches can still take their own
    // value.
    if (opt.name == "--rate") {
        rate =
            static_cast<std::int32_t>(ParseInteger(opt.name, cursor.Value(opt.name, opt.value, opt.hasValue),
                                                   dtmf::kMinInputRate, dtmf::kMaxInputRate));
        return true;
    }
    if (opt.name == "--channels") {
        channels = static_cast<std::int32_t>(
            ParseInteger(opt.name, cursor.Value(opt.name, opt.value, opt.hasValue), 1, 2));
        return true;
    }
    return false;
}

// Standard input is one stream and stands alone; true when it is the input.
bool StandardInputAlone(const std::string& command, const std::vector<std::string>& inputs) {
    // Matched by text alone, so "-" means standard input after "--" as well. Giving it twice makes
    // two inputs and is refused below.
    const bool fromStdin = std::find(inputs.begin(), inputs.end(), "-") != inputs.end();
    if (fromStdin && inputs.size() > 1) {
        throw UsageError(command + ": standard input (-) cannot be combined with other inputs");
    }
    return fromStdin;
}

// Files carry their own format; `rawOnlyOption` is the last option given that describes raw input.
void CheckRawOnly(const std::string& command, bool fromStdin, const std::string& rawOnlyOption) {
    if (!fromStdin && !rawOnlyOption.empty()) {
        throw UsageError(command + ": " + rawOnlyOption +
                         " describes raw standard input (-) only; files carry their format");
    }
}

// The loop records and range-checks single options; the checks behind it compare them. "--rate
// 16000 -" is valid although the input that justifies --rate comes after it. For an option given
// more than once the last value stands, except --rtp-port and --rtp-payload, which add up.
DecodeOptions ParseDecode(ArgCursor& cursor) {
    DecodeOptions options;
    bool onlyFiles = false;
    std::string rawOnlyOption;  // the last option that describes raw input
    std::string fileOnlyOption;
    std::string stageOption;  // the last option of a verifying stage
    while (!cursor.Done()) {
        const std::string arg = cursor.Take();
        if (TakeInput(arg, onlyFiles, options.inputs)) continue;
        const SplitOption opt = Split(arg);
        // Deferred so that only the matching branch consumes an argument. Call it once per branch:
        // for a value that is not attached, a second call would take the argument after it.
        const auto value = [&] { return cursor.Value(opt.name, opt.value, opt.hasValue); };
        if (opt.name == "--quality") {
            options.quality =
                static_cast<std::int32_t>(ParseInteger(opt.name, value(), kInt32Min, kInt32Max));
            // Kept apart from the value, because a user may ask for exactly the default number and
            // that still counts as given.
            options.qualityGiven = true;
        } else if (opt.name == "--threshold") {
            options.threshold =
                static_cast<std::int32_t>(ParseInteger(opt.name, value(), kInt32Min, kInt32Max));
            options.thresholdGiven = true;
        } else if (opt.name == "--literal" && !opt.hasValue) {
            // Flags match only without an attached value, so "--literal=1" falls through the chain
            // and ends as an unknown option.
            options.literal = true;
        } else if (opt.name == "--max-gain") {
            options.maxGainDb = ParseNumber(opt.name, value(), 0.0, dtmf::kMaxGainDbLimit);
            // Remembered for the clash with --literal after the loop. --quality and --threshold do
            // not set it, so they may be combined with --literal.
            stageOption = opt.name;
        } else if (opt.name == "--merge-gap") {
            options.mergeGapMs = ParseNumber(opt.name, value(), 0.0, dtmf::kMergeGapMsLimit);
            stageOption = opt.name;
        } else if (opt.name == "--min-duration") {
            options.minDurationMs = ParseNumber(opt.name, value(), 0.0, dtmf::kMinDurationMsLimit);
            stageOption = opt.name;
        } else if (opt.name == "--max-twist") {
            options.maxTwistDb = ParseNumber(opt.name, value(), 0.0, dtmf::kMaxTwistDbLimit);
            stageOption = opt.name;
        } else if (opt.name == "--max-offset") {
            options.maxOffsetPercent = ParseNumber(opt.name, value(), 0.0, dtmf::kMaxOffsetPercentLimit);
            stageOption = opt.name;
        } else if (opt.name == "--min-share") {
            options.minToneShare = ParseNumber(opt.name, value(), 0.0, dtmf::kMinToneShareLimit);
            stageOption = opt.name;
        } else if (opt.name == "--block") {
            // Starts at 1 because 0 is the stored mark for the default block size.
            options.blockElements = ParseInteger(opt.name, value(), 1, kMaxBlockElements);
        } else if (opt.name == "--format") {
            options.format = ParseFormat(value());
        } else if (opt.name == "--events" && !opt.hasValue) {
            options.events = true;
        } else if (TakeRawFormat(opt, cursor, options.rawRate, options.rawChannels)) {
            rawOnlyOption = opt.name;
        } else if (opt.name == "--encoding") {
            options.rawEncoding = ParseRawEncoding(value());
            rawOnlyOption = opt.name;
        } else if (opt.name == "--endian") {
            options.rawBigEndian = ParseBigEndian(value());
            rawOnlyOption = opt.name;
        } else if (opt.name == "--channel") {
            // Counted from 1, so the 0 of an unset option cannot be asked for and `channel > 0`
            // below means that one was given. How many channels a file really has is not checked
            // here.
            options.channel = static_cast<std::int32_t>(ParseInteger(opt.name, value(), 1, kInt32Max));
            fileOnlyOption = opt.name;
        } else if (opt.name == "--mix" && !opt.hasValue) {
            options.mix = true;
        } else if ((opt.name == "-r" || opt.name == "--recursive") && !opt.hasValue) {
            options.recursive = true;
        } else if (opt.name == "--files-from") {
            options.filesFrom = value();
            // An empty name is how "no list" is stored, so "--files-from=" has to be refused here
            // or the checks below would take it as not given.
            if (options.filesFrom.empty())
                throw UsageError("option --files-from: needs a file name (- for standard input)");
        } else if ((opt.name == "-0" || opt.name == "--null") && !opt.hasValue) {
            options.nullSeparated = true;
        } else if (opt.name == "-j" || opt.name == "--jobs") {
            options.jobs = static_cast<std::int32_t>(ParseInteger(opt.name, value(), 1, kMaxJobs));
        } else if (opt.name == "--rtp-port") {
            options.rtpPorts.push_back(CaptureOption(opt.name, value(), dtmf::capture::ParsePortRange));
        } else if (opt.name == "--rtp-payload") {
            options.rtpPayloads.push_back(CaptureOption(opt.name, value(), ParsePayloadTypeOnly));
        } else {
            throw UsageError("decode: unknown option '" + arg + "'");
        }
    }
    if (options.inputs.empty() && options.filesFrom.empty())
        throw UsageError("decode: no input file given (use - for standard input)");
    if (options.nullSeparated && options.filesFrom.empty())
        throw UsageError("decode: --null says how the --files-from list is separated; no list was given");
    // Looks at the inputs only: "-" as the value of --files-from is a list of names, not raw
    // audio, and does not count.
    const bool fromStdin = StandardInputAlone("decode", options.inputs);
    if (fromStdin && (!options.filesFrom.empty() || options.recursive)) {
        throw UsageError(std::string("decode: standard input (-) is raw audio; ") +
                         (options.recursive ? "--recursive" : "--files-from") + " takes files");
    }
    CheckRawOnly("decode", fromStdin, rawOnlyOption);
    if (options.literal && !stageOption.empty()) {
        throw UsageError("decode: " + stageOption +
                         " tunes the verified detector; --literal has none of its stages");
    }
    if (options.literal && options.mix) {
        throw UsageError(
            "decode: --mix is the verified detector's; --literal gives stereo to the component as it is");
    }
    if (options.mix && options.channel > 0) {
        throw UsageError(
            "decode: --mix and --channel exclude each other (--channel decodes one channel alone)");
    }
    // Selecting a channel is refused for raw input, while --mix is not: it sets no
    // `fileOnlyOption`.
    if (fromStdin && !fileOnlyOption.empty()) {
        throw UsageError("decode: " + fileOnlyOption + " applies to files only; raw input is pushed as read");
    }
    return options;
}

// Differs from the other two parsers in taking exactly one argument that is not an option, the
// KEYS. No key starts with a dash, so KEYS cannot be mistaken for an option.
GenerateOptions ParseGenerate(ArgCursor& cursor) {
    GenerateOptions options;
    bool haveKeys = false;
    while (!cursor.Done()) {
        const std::string arg = cursor.Take();
        if (!IsOption(arg)) {
            if (haveKeys) throw UsageError("generate: more than one KEYS argument ('" + arg + "')");
            options.keys = arg;
            haveKeys = true;
            continue;
        }
        const SplitOption opt = Split(arg);
        const auto value = [&] { return cursor.Value(opt.name, opt.value, opt.hasValue); };
        if (opt.name == "-o" || opt.name == "--output") {
            options.output = value();
        } else if (opt.name == "--rate") {
            options.rate = static_cast<std::int32_t>(
                ParseInteger(opt.name, value(), dtmf::kMinInputRate, dtmf::kMaxInputRate));
        } else if (opt.name == "--channels") {
            options.channels =
                static_cast<std::int32_t>(ParseInteger(opt.name, value(), 1, kMaxGenerateChannels));
        } else if (opt.name == "--tone") {
            options.toneMs = ParseNumber(opt.name, value(), 0.0, kMaxToneMs);
        } else if (opt.name == "--pause") {
            options.pauseMs = ParseNumber(opt.name, value(), 0.0, kMaxToneMs);
        } else if (opt.name == "--level") {
            options.levelDbfs = ParseNumber(opt.name, value(), kMinLevelDbfs, 0.0);
        } else if (opt.name == "--twist") {
            options.twistDb = ParseNumber(opt.name, value(), -kMaxTwistDb, kMaxTwistDb);
        } else if (opt.name == "--offset") {
            options.offsetPercent = ParseNumber(opt.name, value(), -kMaxOffsetPercent, kMaxOffsetPercent);
        } else if (opt.name == "--snr") {
            options.snrDb = ParseNumber(opt.name, value(), kMinSnrDb, kMaxSnrDb);
            // A flag of its own is needed because the default `snrDb` of 0.0 is a number too and
            // cannot stand for "no noise".
            options.addNoise = true;
        } else if (opt.name == "--seed") {
            // The largest seed, 4294967295, fits in the 64-bit parse, so the cast keeps it. A
            // negative seed is refused instead of wrapping round.
            options.seed = static_cast<std::uint32_t>(
                ParseInteger(opt.name, value(), 0, std::numeric_limits<std::uint32_t>::max()));
        } else if (opt.name == "--encoding") {
            options.encoding = ParseEncoding(value());
        } else {
            throw UsageError("generate: unknown option '" + arg + "'");
        }
    }
    // An empty argument sets `haveKeys` as well, so the text itself is tested too.
    if (!haveKeys || options.keys.empty()) throw UsageError("generate: no KEYS given");
    // Checked here so that a bad character is reported by name before any audio is made.
    for (const char c : options.keys) {
        if (dtmf::CharToSymbol(c) == dtmf::kNoSymbol) {
            throw UsageError(std::string("generate: '") + c + "' in KEYS is not a key (0-9 * # A-D)");
        }
    }
    if (options.output.empty()) throw UsageError("generate: no output file given (-o FILE)");
    return options;
}

RedactFill ParseFill(const std::string& text) {
    if (text == "silence") return RedactFill::Silence;
    if (text == "noise") return RedactFill::Noise;
    if (text == "tone") return RedactFill::Tone;
    throw UsageError("option --fill: '" + text + "' is not one of silence, noise, tone");
}

// Collects the target options in a list instead of only keeping the last, so that none, one and
// several can be told apart after the loop. The same option given twice counts as two targets and
// is refused.
RedactOptions ParseRedact(ArgCursor& cursor) {
    RedactOptions options;
    bool onlyFiles = false;
    std::string rawOnlyOption;
    std::vector<std::string> targets;  // every target option given, to refuse more than one
    while (!cursor.Done()) {
        const std::string arg = cursor.Take();
        if (TakeInput(arg, onlyFiles, options.inputs)) continue;
        const SplitOption opt = Split(arg);
        const auto value = [&] { return cursor.Value(opt.name, opt.value, opt.hasValue); };
        if (opt.name == "-o" || opt.name == "--output") {
            options.output = value();
            options.target = RedactTarget::Output;
            targets.push_back(opt.name);
        } else if (opt.name == "--suffix") {
            options.suffix = value();
            // The suffix becomes part of a file name; a '/' in it would turn that name into a path
            // to another folder.
            if (options.suffix.empty() || options.suffix.find('/') != std::string::npos) {
                throw UsageError("option --suffix: '" + options.suffix + "' must be a non-empty name part");
            }
            options.target = RedactTarget::Suffix;
            targets.push_back(opt.name);
        } else if (opt.name == "--in-place" && !opt.hasValue) {
            options.target = RedactTarget::InPlace;
            targets.push_back(opt.name);
        } else if (opt.name == "--fill") {
            options.fill = ParseFill(value());
        } else if (opt.name == "--margin") {
            // Negative margins are refused here, which keeps the stored -1.0 free to mean the
            // library's default. The detector limits below use the same convention.
            options.marginMs = ParseNumber(opt.name, value(), 0.0, kMaxMarginMs);
        } else if (opt.name == "--format") {
            options.format = ParseFormat(value());
        } else if (opt.name == "--show-keys" && !opt.hasValue) {
            options.showKeys = true;
        } else if (opt.name == "--all-channels" && !opt.hasValue) {
            options.allChannels = true;
        } else if (opt.name == "--verify" && !opt.hasValue) {
            options.verify = true;
        } else if (opt.name == "--force" && !opt.hasValue) {
            options.force = true;
        } else if (opt.name == "--dry-run" && !opt.hasValue) {
            options.dryRun = true;
        } else if (opt.name == "--min-duration") {
            options.minDurationMs = ParseNumber(opt.name, value(), 0.0, dtmf::kMinDurationMsLimit);
        } else if (opt.name == "--max-twist") {
            options.maxTwistDb = ParseNumber(opt.name, value(), 0.0, dtmf::kMaxTwistDbLimit);
        } else if (opt.name == "--max-offset") {
            options.maxOffsetPercent = ParseNumber(opt.name, value(), 0.0, dtmf::kMaxOffsetPercentLimit);
        } else if (opt.name == "--min-share") {
            options.minToneShare = ParseNumber(opt.name, value(), 0.0, dtmf::kMinToneShareLimit);
        } else if (TakeRawFormat(opt, cursor, options.rawRate, options.rawChannels)) {
            rawOnlyOption = opt.name;
        } else if (opt.name == "-j" || opt.name == "--jobs") {
            options.jobs = static_cast<std::int32_t>(ParseInteger(opt.name, value(), 1, kMaxJobs));
        } else if (opt.name == "--rtp-events") {
            options.rtpEvents = value();
            if (options.rtpEvents != "blank" && options.rtpEvents != "drop")
                throw UsageError("option --rtp-events: '" + options.rtpEvents +
                                 "' is not one of blank, drop");
        } else {
            throw UsageError("redact: unknown option '" + arg + "'");
        }
    }
    if (options.inputs.empty()) throw UsageError("redact: no input file given (use - for standard input)");
    // The three checks from here on leave exactly one target, or none together with --dry-run.
    if (options.dryRun && !targets.empty())
        throw UsageError("redact: --dry-run writes nothing; it takes no " + targets[0]);
    if (targets.empty() && !options.dryRun)
        throw UsageError("redact: say where the output goes (-o OUT, --suffix S or --in-place)");
    if (targets.size() > 1)
        throw UsageError("redact: " + targets[0] + " and " + targets[1] + " exclude each other");
    const bool fromStdin = StandardInputAlone("redact", options.inputs);
    const bool toStdout = options.target == RedactTarget::Output && options.output == "-";
    // Refuses both mismatches: raw input with any target but "-o -", and a file sent to "-o -". A
    // dry run has no target, so it takes files only.
    if (fromStdin != toStdout) {
        throw UsageError("redact: raw standard input (-) goes to standard output (-o -) and nowhere else");
    }
    CheckRawOnly("redact", fromStdin, rawOnlyOption);
    if (fromStdin && options.verify) {
        throw UsageError(
            "redact: --verify reads each copy back, which the live filter's output cannot be; give files");
    }
    // Past this point an Output target goes with a single input, so several results cannot land in
    // one file.
    if (options.target == RedactTarget::Output && options.inputs.size() > 1) {
        throw UsageError("redact: -o names one output; use --suffix or --in-place for several inputs");
    }
    return options;
}

bool IsHelpFlag(const std::string& arg) { return arg == "-h" || arg == "--help"; }

}  // namespace

// Expects `args` without the program's name, so the first element is the command. Only the options
// member belonging to that command is filled; the others keep their defaults.
ParsedCommand ParseCommandLine(const std::vector<std::string>& args) {
    ParsedCommand parsed;
    if (args.empty()) throw UsageError("no command given (decode, generate or redact); see dtmf2 --help");
    const std::string& first = args.front();
    if (IsHelpFlag(first) || first == "help") {
        parsed.command = Command::Help;
        if (args.size() > 1) parsed.helpTopic = args[1];
        return parsed;
    }
    if (first == "-V" || first == "--version") {
        parsed.command = Command::Version;
        return parsed;
    }
    // Comes before the search for a help flag, so that the topic stored there is a real command.
    if (first != "decode" && first != "generate" && first != "redact") {
        throw UsageError("unknown command '" + first + "' (decode, generate or redact); see dtmf2 --help");
    }
    // Searched before any option is parsed, so "decode --bogus --help" shows help instead of an
    // error about "--bogus". The search stops at "--", after which "-h" may be a file's name.
    for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
        if (IsHelpFlag(args[i])) {
            parsed.command = Command::Help;
            parsed.helpTopic = first;
            return parsed;
        }
    }
    // A named copy, because the cursor only refers to it; a temporary would be gone before the
    // first Take.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    ArgCursor cursor(rest);
    if (first == "decode") {
        parsed.command = Command::Decode;
        parsed.decode = ParseDecode(cursor);
    } else if (first == "redact") {
        parsed.command = Command::Redact;
        parsed.redact = ParseRedact(cursor);
    } else {
        // Only "generate" can get here, since other names were refused above. A new command needs
        // a place in that check and a branch here.
        parsed.command = Command::Generate;
        parsed.generate = ParseGenerate(cursor);
    }
    return parsed;
}

}  // namespace dtmf2

// One recording redacted into a new file of the same type, written beside its target and renamed
// into place only once complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dtmf/redactor.h"
#include "file_progress.h"

namespace dtmf2 {

struct RedactedSpanSeconds {
    double start = 0.0;
    double end = 0.0;
    std::string keys;
    std::vector<int> channels;  // the channels replaced, counted from 1
    bool everyChannel = true;   // every channel of the stream was replaced
};

// A span of a stream of `rate` and `channels` in seconds and channels counted from 1.
RedactedSpanSeconds SecondsOf(const dtmf::RedactedSpan& span, std::int32_t rate, std::int32_t channels);

struct RedactResult {
    std::string name;    // the input
    std::string output;  // the target
    bool ok = false;
    std::string error;  // when !ok: the target is untouched, or absent if it did not exist
    double seconds = 0.0;
    std::vector<RedactedSpanSeconds> spans;
};

// What the command line chose; the rest follows from each input.
struct RedactChoices {
    dtmf::RedactionFill fill = dtmf::RedactionFill::Silence;
    double marginMs = -1.0;  // negative: the library's default
    bool allChannels = false;
    // The detector's limits; negative: redaction's own defaults.
    double minDurationMs = -1.0;
    double maxTwistDb = -1.0;
    double maxOffsetPercent = -1.0;
    double minToneShare = -1.0;
    // The written copy decoded again before it is kept; any key-like press left fails the file.
    bool verify = false;
    // A target that is a symbolic link is written through; otherwise it is refused.
    bool writeThroughLinks = true;
    // The spans found and reported, nothing written.
    bool dryRun = false;
};

// The redactor's settings for a stream of `rate` and `channels`.
dtmf::RedactorSettings RedactorSettingsFor(std::int32_t rate, std::int32_t channels,
                                           const RedactChoices& choices);

// Why the redactor refused a stream of `rate` Hz, or stopped, in a user's words.
std::string DescribeRedactorFailure(dtmf::RedactorStatus status, std::int32_t rate);

// `progress` (may be null) learns how far through its `fileBytes` the input is. Never throws.
RedactResult RedactFile(const std::string& input, const std::string& target, const RedactChoices& choices,
                        std::int64_t fileBytes, FileProgress* progress) noexcept;

}  // namespace dtmf2

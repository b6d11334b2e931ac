/*
 * Turns the keyword arguments shared by file decoding and the streaming detector into one settings
 * object, refusing what is out of range. Keywords left out keep the detector's defaults, and those
 * of the verified mode are refused in literal mode. The help text for the same keywords is kept
 * here too, so that both callers show the same words.
 */
#include "detector_settings.h"

#include <pybind11/pybind11.h>

#include <string>

#include "dtmf/recognizer_settings.h"
#include "dtmf/detector_limits.h"
#include "range_check.h"

namespace py = pybind11;

namespace dtmf_python {
namespace {

constexpr std::int32_t kMinQuality = 1;
constexpr std::int32_t kMaxQuality = 4;

// None gives 0 and a value in range is returned as it is: quality=3 gives 3, while 0 and 5 raise.
// As kMinQuality is 1, a caller cannot pass the 0 that stands for the default. The check runs in
// both modes, so a bad quality raises even where the verified detector would not use it.
std::int32_t Recogniser(const char* name, const std::optional<std::int32_t>& value, std::int32_t low,
                        std::int32_t high) {
    if (!value) return 0;  // the mode's default
    CheckRange(name, std::int64_t{*value}, low, high);
    return *value;
}

// The recogniser clamps what it is given, the module refuses it.
void Stage(const char* name, const std::optional<double>& value, double high, bool literal, double& setting) {
    // The setting is left untouched, so the default it was constructed with survives.
    if (!value) return;
    // Tested before the range, so with literal=True any given value raises this message, even one
    // equal to the default.
    if (literal) {
        throw py::value_error(std::string(name) +
                              " tunes the verified detector; literal=True has none of its stages");
    }
    CheckRange(name, *value, 0.0, high);
    setting = *value;
}

}  // namespace

// Stops at the first bad keyword, in the order of the calls below. The rate and channels keep
// their constructed values; a caller that needs others sets them afterwards, as Detector does.
dtmf::DetectorSettings CheckedDetectorSettings(const DetectorKeywords& keywords) {
    dtmf::DetectorSettings settings;
    settings.mode = keywords.literal ? dtmf::DetectorMode::Literal : dtmf::DetectorMode::Verified;
    settings.quality = Recogniser("quality", keywords.quality, kMinQuality, kMaxQuality);
    settings.threshold =
        Recogniser("threshold", keywords.threshold, dtmf::kMinThreshold, dtmf::kMaxThreshold);
    // The stage ranges dtmf2 decode accepts.
    Stage("max_gain_db", keywords.maxGainDb, dtmf::kMaxGainDbLimit, keywords.literal, settings.maxGainDb);
    Stage("merge_gap_ms", keywords.mergeGapMs, dtmf::kMergeGapMsLimit, keywords.literal, settings.mergeGapMs);
    Stage("min_duration_ms", keywords.minDurationMs, dtmf::kMinDurationMsLimit, keywords.literal,
          settings.minDurationMs);
    Stage("max_twist_db", keywords.maxTwistDb, dtmf::kMaxTwistDbLimit, keywords.literal, settings.maxTwistDb);
    Stage("max_offset_percent", keywords.maxOffsetPercent, dtmf::kMaxOffsetPercentLimit, keywords.literal,
          settings.maxOffsetPercent);
    Stage("min_tone_share", keywords.minToneShare, dtmf::kMinToneShareLimit, keywords.literal,
          settings.minToneShare);
    // mix_channels has no None, so only True can be told from the default; an explicit False is
    // accepted with literal=True.
    if (keywords.mixChannels && keywords.literal) {
        throw py::value_error(
            "mix_channels is the verified detector's; literal=True gives stereo to the "
            "component as it is");
    }
    settings.mixChannels = keywords.mixChannels;
    return settings;
}

// Joined into the help of both decode and Detector. It neither starts nor ends with a line break,
// so the callers add their own. The ranges are written out as text and must be edited by hand when
// a limit constant changes.
const char* const kDetectorKeywordsDoc =
    R"doc(literal             -- report exactly what the COM component would (dtmf2 --literal),
                       instead of verified presses.
quality             -- literal: the recogniser's Quality, 1..4 (--quality); None: 1. The
                       verified mode has no recogniser and does not use it.
threshold           -- literal: the recogniser's threshold in dB, 1..90 (--threshold); None:
                       24. The verified mode does not use it.
max_gain_db         -- verified: tones are heard down to this far below -30 dBFS, 0..60
                       (--max-gain).
merge_gap_ms        -- verified: pieces of one key with gaps up to this long are one press,
                       0..100 (--merge-gap).
min_duration_ms     -- verified: shorter presses are dropped, 0..1000 (--min-duration).
max_twist_db        -- verified: presses whose tone levels differ more are dropped, 0..40
                       (--max-twist).
max_offset_percent  -- verified: presses whose tones lie farther from nominal are dropped,
                       0..10 (--max-offset).
min_tone_share      -- verified: presses with less of their band energy at the two tones are
                       dropped, 0..1 (--min-share).
mix_channels        -- verified: average the channels of stereo to one signal before
                       detection (--mix), so that every press is on channel 0; by default
                       each channel is heard on its own and a press names the channels it was
                       heard on (Press.channel, Press.channels).
A stage setting left at None keeps the detector's tuned default; given with literal=True it
raises ValueError, as dtmf2 refuses it with --literal; so does mix_channels=True.)doc";

}  // namespace dtmf_python

#include "detector_settings.h"

#include <pybind11/pybind11.h>

#include <string>

#include "dtmf/recognizer_settings.h"

namespace py = pybind11;

namespace dtmf_python {
namespace {

constexpr std::int32_t kMinQuality = 1;
constexpr std::int32_t kMaxQuality = 4;
// The stage ranges dtmf2 decode accepts.
constexpr double kMaxGainDb = 60.0;
constexpr double kMaxMergeGapMs = 100.0;
constexpr double kMaxMinDurationMs = 1000.0;
constexpr double kMaxTwistDb = 40.0;
constexpr double kMaxOffsetPercent = 10.0;
constexpr double kMaxToneShare = 1.0;

std::string Number(double value) { return py::str(py::float_(value)).cast<std::string>(); }

std::int32_t Recogniser(const char* name, const std::optional<std::int32_t>& value, std::int32_t low,
                        std::int32_t high) {
    if (!value) return 0;  // the mode's default
    if (*value < low || *value > high) {
        throw py::value_error(std::string(name) + " must be from " + std::to_string(low) + " to " +
                              std::to_string(high) + ", not " + std::to_string(*value));
    }
    return *value;
}

// The recogniser clamps what it is given, the module refuses it.
void Stage(const char* name, const std::optional<double>& value, double high, bool literal, double& setting) {
    if (!value) return;
    if (literal) {
        throw py::value_error(std::string(name) +
                              " tunes the verified detector; literal=True has none of its stages");
    }
    if (!(*value >= 0.0 && *value <= high)) {
        throw py::value_error(std::string(name) + " must be from 0.0 to " + Number(high) + ", not " +
                              Number(*value));
    }
    setting = *value;
}

}  // namespace

dtmf::DetectorSettings CheckedDetectorSettings(const DetectorKeywords& keywords) {
    dtmf::DetectorSettings settings;
    settings.mode = keywords.literal ? dtmf::DetectorMode::Literal : dtmf::DetectorMode::Verified;
    settings.quality = Recogniser("quality", keywords.quality, kMinQuality, kMaxQuality);
    settings.threshold =
        Recogniser("threshold", keywords.threshold, dtmf::kMinThreshold, dtmf::kMaxThreshold);
    Stage("max_gain_db", keywords.maxGainDb, kMaxGainDb, keywords.literal, settings.maxGainDb);
    Stage("merge_gap_ms", keywords.mergeGapMs, kMaxMergeGapMs, keywords.literal, settings.mergeGapMs);
    Stage("min_duration_ms", keywords.minDurationMs, kMaxMinDurationMs, keywords.literal,
          settings.minDurationMs);
    Stage("max_twist_db", keywords.maxTwistDb, kMaxTwistDb, keywords.literal, settings.maxTwistDb);
    Stage("max_offset_percent", keywords.maxOffsetPercent, kMaxOffsetPercent, keywords.literal,
          settings.maxOffsetPercent);
    Stage("min_tone_share", keywords.minToneShare, kMaxToneShare, keywords.literal, settings.minToneShare);
    return settings;
}

const char* const kDetectorKeywordsDoc =
    R"doc(literal             -- report exactly what the COM component would (dtmf2 --literal),
                       instead of verified presses.
quality             -- the recogniser's Quality, 1..4 (--quality); None: the mode's
                       default (literal: 1).
threshold           -- the recogniser's threshold in dB, 1..90 (--threshold); None: the
                       mode's default (literal: 24).
max_gain_db         -- verified: gain staging lifts quiet passages by at most this, 0..60
                       (--max-gain; 0: off).
merge_gap_ms        -- verified: presses of one key this close are one press, 0..100
                       (--merge-gap).
min_duration_ms     -- verified: shorter presses are dropped, 0..1000 (--min-duration).
max_twist_db        -- verified: presses whose tone levels differ more are dropped, 0..40
                       (--max-twist).
max_offset_percent  -- verified: presses whose tones lie farther from nominal are dropped,
                       0..10 (--max-offset).
min_tone_share      -- verified: presses with less of their band energy at the two tones are
                       dropped, 0..1 (--min-share).
A stage setting left at None keeps the detector's tuned default; given with literal=True it
raises ValueError, as dtmf2 refuses it with --literal.)doc";

}  // namespace dtmf_python

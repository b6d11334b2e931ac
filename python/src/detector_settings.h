// The detector's settings from Python keywords, checked against the ranges dtmf2 decode accepts,
// shared by dtmf.Detector and dtmf.decode so that both read them alike.
#pragma once

#include <cstdint>
#include <optional>

#include "dtmf/key_detector.h"

namespace dtmf_python {

// None leaves the detector's own value (for Quality and threshold: the mode's default).
struct DetectorKeywords {
    bool literal = false;
    std::optional<std::int32_t> quality;
    std::optional<std::int32_t> threshold;
    std::optional<double> maxGainDb;
    std::optional<double> mergeGapMs;
    std::optional<double> minDurationMs;
    std::optional<double> maxTwistDb;
    std::optional<double> maxOffsetPercent;
    std::optional<double> minToneShare;
    bool mixChannels = false;
};

// Raises ValueError for a value out of range, and for a verified stage's setting or
// mix_channels=True together with literal=True, which has none of them.
dtmf::DetectorSettings CheckedDetectorSettings(const DetectorKeywords& keywords);

// The docstring lines that describe the keywords.
extern const char* const kDetectorKeywordsDoc;

}  // namespace dtmf_python

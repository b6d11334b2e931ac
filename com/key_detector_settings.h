// The key detector object's settings as automation sees them: the format SetFormat takes
// and the detector's limits as properties, each with the range the command-line tool
// takes for its option (outside it a value is refused, not clamped), and the text that
// says why a value is refused.
#pragma once

#include <cstdint>
#include <string>

#include "dtmf/detector_limits.h"
#include "dtmf/key_detector.h"

namespace dtmf::com {

enum class DetectorLimit { MaxGain, MergeGap, MinDuration, MaxTwist, MaxOffset, MinToneShare };

struct DetectorLimitRange {
    const wchar_t* property;  // the automation name
    const wchar_t* unit;      // for messages; empty for a plain number
    double low;
    double high;
    double DetectorSettings::*field;
};

const DetectorLimitRange& RangeOf(DetectorLimit limit) noexcept;

// Empty when SetFormat may take the format (a rate from kMinInputRate to kMaxInputRate, 1 or 2
// channels), else why not.
std::wstring FormatRefusal(std::int32_t rate, std::int32_t channels);
// Empty when the property may take the value (finite and within its range), else why not.
std::wstring LimitRefusal(DetectorLimit limit, double value);

}  // namespace dtmf::com

/*
 * Decides which formats and limits the key detector object accepts and words the refusal of the
 * others. One table row ties a limit's name, unit and bounds to its DetectorSettings member, so
 * checking, messages, reading and writing share one lookup. An empty string means accepted.
 */
#include "key_detector_settings.h"

#include <cmath>
#include <cwchar>

namespace dtmf::com {
namespace {

// In the order of DetectorLimit.
const DetectorLimitRange kRanges[] = {
    {L"MaxGain", L" dB", 0.0, kMaxGainDbLimit, &DetectorSettings::maxGainDb},
    {L"MergeGap", L" ms", 0.0, kMergeGapMsLimit, &DetectorSettings::mergeGapMs},
    {L"MinDuration", L" ms", 0.0, kMinDurationMsLimit, &DetectorSettings::minDurationMs},
    {L"MaxTwist", L" dB", 0.0, kMaxTwistDbLimit, &DetectorSettings::maxTwistDb},
    {L"MaxOffset", L" %", 0.0, kMaxOffsetPercentLimit, &DetectorSettings::maxOffsetPercent},
    {L"MinToneShare", L"", 0.0, kMinToneShareLimit, &DetectorSettings::minToneShare},
};

// %g prints up to six significant digits without trailing zeros, so 40.0 appears as 40 and 0.5 as
// 0.5; the buffer holds its longest output.
std::wstring Number(double value) {
    wchar_t text[40];
    std::swprintf(text, sizeof text / sizeof text[0], L"%g", value);
    return text;
}

}  // namespace

// The enumerator is the row number, MergeGap being 1, so the enumeration and the table have to be
// reordered together.
const DetectorLimitRange& RangeOf(DetectorLimit limit) noexcept { return kRanges[static_cast<int>(limit)]; }

std::wstring FormatRefusal(std::int32_t rate, std::int32_t channels) {
    if (rate < kMinInputRate || rate > kMaxInputRate) {
        return L"SetFormat: the rate " + std::to_wstring(rate) + L" is not an integer from " +
               std::to_wstring(kMinInputRate) + L" to " + std::to_wstring(kMaxInputRate) + L" Hz";
    }
    if (channels != 1 && channels != 2) {
        return L"SetFormat: the channel count " + std::to_wstring(channels) +
               L" is neither 1 (mono) nor 2 (stereo)";
    }
    return {};
}

std::wstring LimitRefusal(DetectorLimit limit, double value) {
    const DetectorLimitRange& range = RangeOf(limit);
    // Both bounds are themselves accepted; NaN and the infinities are refused.
    if (std::isfinite(value) && value >= range.low && value <= range.high) {
        return {};
    }
    return std::wstring(range.property) + L": " + Number(value) + L" is not a number from " +
           Number(range.low) + L" to " + Number(range.high) + range.unit;
}

}  // namespace dtmf::com

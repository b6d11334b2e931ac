// The ranges of the detector's settings as every front end takes them: the command-line tool's
// options, the Python module's arguments and the COM object's properties refuse a value outside
// these ranges (they do not clamp it), so that one program refuses what another refuses.
#pragma once

#include <cstdint>

namespace dtmf {

// Sample rates. The verified detector and redaction take rates from 1 Hz to kMaxInputRate; the
// front ends take rates from kMinInputRate wherever a rate comes in (a file's header, raw
// input's rate, generated audio's rate, SetFormat). Real audio lies well inside; a rate outside
// is damaged or hostile, and would otherwise decide how much memory and time decoding takes
// (raw input at 1 Hz is 88200 analysis samples for each one read).
constexpr std::int32_t kMinInputRate = 1000;
constexpr std::int32_t kMaxInputRate = 768000;

// The verified stages of DetectorSettings, each from 0 to its limit: beyond these a stage
// would keep or drop everything. Redaction's stages of the same names share them.
constexpr double kMaxGainDbLimit = 60.0;
constexpr double kMergeGapMsLimit = 100.0;
constexpr double kMinDurationMsLimit = 1000.0;
constexpr double kMaxTwistDbLimit = 40.0;
constexpr double kMaxOffsetPercentLimit = 10.0;
constexpr double kMinToneShareLimit = 1.0;

}  // namespace dtmf

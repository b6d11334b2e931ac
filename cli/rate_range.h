// The one range of sample rates the tool takes wherever a rate comes in: a file's header, raw
// input's --rate, generate's --rate and the Python module's rate arguments. Real audio lies well
// inside; a rate outside is damaged or hostile, and would otherwise decide how much memory and
// time decoding takes (raw input at 1 Hz is 88200 analysis samples for each one read).
#pragma once

#include <cstdint>

namespace dtmf2 {

constexpr std::int32_t kMinRate = 1000;
constexpr std::int32_t kMaxRate = 768000;

}  // namespace dtmf2

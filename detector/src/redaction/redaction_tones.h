// Whether a channel carries a key's two tones: for a press one channel of a stereo stream was
// heard on, the other channel is looked at too. A key copied to both sides, or its echo, may stay
// below the detector on the weaker side and still be read there once the louder side is cut.
#pragma once

#include <cstdint>
#include <vector>

#include "dtmf/symbol.h"
#include "common/goertzel_bank.h"

namespace dtmf::redaction {

class ToneShare {
public:
    // The share of the energy of `samples` (one channel, Hann-weighted, its mean taken away) at
    // the two tones of `code`: 1 for the key alone, near 0 for speech or music without it.
    double Of(const std::vector<double>& samples, std::int32_t rate, SymbolCode code);

private:
    detail::GoertzelBank m_bank;
    std::vector<double> m_windowed;
    std::vector<double> m_coefficients;
    std::vector<double> m_powers;
};

// From this share on the other channel carries the key.
constexpr double kOtherChannelKeyShare = 0.2;

}  // namespace dtmf::redaction

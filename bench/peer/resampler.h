// Mixing to mono and band-limited rate conversion, so that a receiver built for one rate can be
// given recordings at any rate.
#pragma once

#include <cstdint>
#include <vector>

namespace dtmf_peer {

// Averages the channels of interleaved 16-bit frames into one channel of floats.
std::vector<float> MixToMono(const std::vector<std::int16_t>& interleaved, int channels);

// Converts `input` from `fromRate` to `toRate` with a windowed-sinc kernel whose cutoff lies
// just below the lower of the two Nyquist frequencies, and rounds to 16 bits with clipping.
// At equal rates the samples are only rounded.
std::vector<std::int16_t> Resample(const std::vector<float>& input, int fromRate, int toRate);

}  // namespace dtmf_peer

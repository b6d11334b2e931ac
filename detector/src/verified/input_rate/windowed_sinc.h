// Windowed-sinc low passes, as the decimator and the band filter design their FIR taps.
#pragma once

#include <cstddef>
#include <vector>

namespace dtmf::detail {

enum class Window { Hamming, Blackman };

// A windowed sinc cut off at `cut` (cycles per sample), `length` taps, summing to one.
std::vector<double> LowPass(double cut, std::size_t length, Window shape);

// The window's width over the transition band (3.3 for Hamming's, 5.5 for Blackman's), and three
// taps at least.
std::size_t OddLength(double rate, double transitionHz, Window shape);

// `taps` reversed after zeros up to a multiple of four, as floats: the newest sample of a window
// meets the last tap.
std::vector<float> ReversedPadded(const std::vector<double>& taps);

}  // namespace dtmf::detail

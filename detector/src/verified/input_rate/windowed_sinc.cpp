/*
 * Designs linear-phase FIR taps in double precision: a sinc shaped by a cosine-sum window and
 * scaled to unit gain at DC, with helpers that choose its length and lay it out as floats.
 */
#include "windowed_sinc.h"

#include <algorithm>
#include <cmath>

#include "dtmf/math_constants.h"

namespace dtmf::detail {

std::vector<double> LowPass(double cut, std::size_t length, Window shape) {
    std::vector<double> taps(length);
    const double middle = static_cast<double>(length - 1) / 2.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) - middle;
        // At t = 0, reached only when the length is odd, the quotient would be 0/0, so its limit 2
        // * cut stands in.
        const double sinc = t == 0.0 ? 2.0 * cut : std::sin(2.0 * kPi * cut * t) / (kPi * t);
        const double turn = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(length - 1);
        const double window = shape == Window::Hamming
                                  ? 0.54 - 0.46 * std::cos(turn)
                                  : 0.42 - 0.5 * std::cos(turn) + 0.08 * std::cos(2.0 * turn);
        taps[i] = sinc * window;
        sum += taps[i];
    }
    // (At rates too low to carry the key tones the taps may not sum to anything usable.)
    if (std::isfinite(sum) && std::fabs(sum) > 1e-9) {
        for (double& tap : taps) tap /= sum;
    }
    return taps;
}

std::size_t OddLength(double rate, double transitionHz, Window shape) {
    const double width = shape == Window::Hamming ? 3.3 : 5.5;
    // Setting the low bit makes an even length odd, so one tap sits exactly at the middle: 105.6
    // rounds up to 106 and becomes 107.
    return std::max<std::size_t>(3, static_cast<std::size_t>(std::ceil(width * rate / transitionHz)) | 1u);
}

std::vector<float> ReversedPadded(const std::vector<double>& taps) {
    const std::size_t padded = (taps.size() + 3) / 4 * 4;
    std::vector<float> out(padded, 0.0f);
    // Five taps pad to eight: indices 0 to 2 stay zero, taps[4] lands at 3 and taps[0] at 7.
    for (std::size_t i = 0; i < taps.size(); ++i) out[padded - 1 - i] = static_cast<float>(taps[i]);
    return out;
}

}  // namespace dtmf::detail

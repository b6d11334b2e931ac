#include "resampler.h"

#include <algorithm>
#include <cmath>

namespace dtmf_peer {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Cutoff as a share of the lower Nyquist frequency: passes 3.8 kHz at 8000 Hz, well above the
// highest keypad tone, and attenuates what would fold back into the band.
constexpr double kCutoffShare = 0.95;
// Kernel half-width in periods of the cutoff: enough for a stop band far below the tones.
constexpr double kHalfWidthPeriods = 16.0;
// The kernel is tabulated at this many points per input sample and interpolated linearly.
constexpr int kTableSteps = 256;

double Blackman(double x) {  // x in -1..1
    return 0.42 + 0.5 * std::cos(kPi * x) + 0.08 * std::cos(2.0 * kPi * x);
}

}  // namespace

std::vector<float> MixToMono(const std::vector<std::int16_t>& interleaved, int channels) {
    const auto step = static_cast<std::size_t>(channels);
    std::vector<float> mono(interleaved.size() / step, 0.0f);
    for (std::size_t f = 0; f < mono.size(); ++f) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < step; ++c) sum += interleaved[f * step + c];
        mono[f] = sum / static_cast<float>(channels);
    }
    return mono;
}

std::vector<std::int16_t> Resample(const std::vector<float>& input, int fromRate, int toRate) {
    if (fromRate == toRate) {
        std::vector<std::int16_t> same(input.size());
        for (std::size_t i = 0; i < input.size(); ++i) {
            same[i] = static_cast<std::int16_t>(std::clamp(std::round(double{input[i]}), -32768.0, 32767.0));
        }
        return same;
    }
    const double cutoff = kCutoffShare * 0.5 * std::min(fromRate, toRate);  // Hz
    const double halfWidth = kHalfWidthPeriods / cutoff * fromRate;         // input samples
    const auto tableSize = static_cast<std::size_t>(std::ceil(halfWidth * kTableSteps)) + 2;
    std::vector<double> kernel(tableSize, 0.0);
    for (std::size_t i = 0; i < tableSize; ++i) {
        const double samples = static_cast<double>(i) / kTableSteps;
        if (samples >= halfWidth) break;
        const double arg = 2.0 * cutoff * samples / fromRate;
        const double sinc = i == 0 ? 1.0 : std::sin(kPi * arg) / (kPi * arg);
        kernel[i] = sinc * Blackman(samples / halfWidth) * 2.0 * cutoff / fromRate;
    }

    const auto outputs = static_cast<std::size_t>(
        std::llround(static_cast<double>(input.size()) * toRate / static_cast<double>(fromRate)));
    std::vector<std::int16_t> output(outputs);
    const auto last = static_cast<std::int64_t>(input.size()) - 1;
    for (std::size_t n = 0; n < outputs; ++n) {
        const double at = static_cast<double>(n) * fromRate / toRate;  // in input samples
        const auto first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(at - halfWidth)));
        const auto end = std::min<std::int64_t>(last, static_cast<std::int64_t>(std::floor(at + halfWidth)));
        double sum = 0.0;
        for (std::int64_t k = first; k <= end; ++k) {
            const double position = std::abs(at - static_cast<double>(k)) * kTableSteps;
            const auto index = static_cast<std::size_t>(position);
            if (index + 1 >= tableSize) continue;
            const double share = position - static_cast<double>(index);
            sum += input[static_cast<std::size_t>(k)] *
                   (kernel[index] + share * (kernel[index + 1] - kernel[index]));
        }
        output[n] = static_cast<std::int16_t>(std::clamp(std::round(sum), -32768.0, 32767.0));
    }
    return output;
}

}  // namespace dtmf_peer

/*
 * Builds 16-bit mono samples for a string of keys: each key's two nominal frequencies become a sum
 * of two sines, followed by zero samples. Time restarts at each key's first sample, so every tone
 * begins at phase zero.
 */
#include "dtmf_signal.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "dtmf/keypad.h"
#include "dtmf/symbol.h"

namespace dtmf::com::test {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMillisecondsPerSecond = 1000;

dtmf::KeyTones TonesOf(char key) {
    dtmf::KeyTones tones{};
    // A character without nominal tones stops the synthesis with an exception, so it cannot turn
    // into a gap.
    if (!dtmf::NominalTones(dtmf::CharToSymbol(key), tones)) throw std::invalid_argument("not a DTMF key");
    return tones;
}

}  // namespace

std::vector<std::int16_t> KeySequenceSignal(const std::string& keys, const ToneTiming& timing,
                                            bool trailingPause) {
    // The product is taken before the division, so 8000 * 100 / 1000 gives exactly 800 samples; a
    // fractional sample is cut off.
    const std::size_t toneSamples =
        static_cast<std::size_t>(timing.rate * timing.toneMs / kMillisecondsPerSecond);
    const std::size_t pauseSamples =
        static_cast<std::size_t>(timing.rate * timing.pauseMs / kMillisecondsPerSecond);
    std::vector<std::int16_t> signal;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const dtmf::KeyTones tones = TonesOf(keys[k]);
        for (std::size_t n = 0; n < toneSamples; ++n) {
            const double t = static_cast<double>(n) / timing.rate;
            const double value = timing.amplitude * (std::sin(2.0 * kPi * tones.rowHz * t) +
                                                     std::sin(2.0 * kPi * tones.columnHz * t));
            // The two peaks can add up: the default amplitude of 8000 keeps the sum within 16000
            // either way.
            signal.push_back(static_cast<std::int16_t>(std::lround(value)));
        }
        if (trailingPause || k + 1 < keys.size()) {
            signal.insert(signal.end(), pauseSamples, 0);
        }
    }
    return signal;
}

}  // namespace dtmf::com::test

#include "dtmf_signal.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace dtmf::com::test {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMillisecondsPerSecond = 1000;

// The nominal DTMF frequencies (ITU-T Q.23), rows then columns.
constexpr double kRowHz[] = {697.0, 770.0, 852.0, 941.0};
constexpr double kColumnHz[] = {1209.0, 1336.0, 1477.0, 1633.0};
// The keypad, row by row.
constexpr char kKeypad[4][5] = {"123A", "456B", "789C", "*0#D"};

struct TonePair {
    double row;
    double column;
};

TonePair TonesOf(char key) {
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t column = 0; column < 4; ++column) {
            if (kKeypad[row][column] == key) {
                return {kRowHz[row], kColumnHz[column]};
            }
        }
    }
    throw std::invalid_argument("not a DTMF key");
}

}  // namespace

std::vector<std::int16_t> KeySequenceSignal(const std::string& keys, const ToneTiming& timing,
                                            bool trailingPause) {
    const std::size_t toneSamples =
        static_cast<std::size_t>(timing.rate * timing.toneMs / kMillisecondsPerSecond);
    const std::size_t pauseSamples =
        static_cast<std::size_t>(timing.rate * timing.pauseMs / kMillisecondsPerSecond);
    std::vector<std::int16_t> signal;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const TonePair tones = TonesOf(keys[k]);
        for (std::size_t n = 0; n < toneSamples; ++n) {
            const double t = static_cast<double>(n) / timing.rate;
            const double value = timing.amplitude * (std::sin(2.0 * kPi * tones.row * t) +
                                                     std::sin(2.0 * kPi * tones.column * t));
            signal.push_back(static_cast<std::int16_t>(std::lround(value)));
        }
        if (trailingPause || k + 1 < keys.size()) {
            signal.insert(signal.end(), pauseSamples, 0);
        }
    }
    return signal;
}

}  // namespace dtmf::com::test

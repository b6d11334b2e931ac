#include "hop_rules.h"

#include <cmath>

#include "dtmf/keypad.h"

namespace dtmf::detail {
namespace {

// Tones heard below -30 dBFS, less the gain the settings allow (30 dB by default).
constexpr double kFloorDbfs = -30.0;
// The window's twist may exceed the press's limit by this much: codecs and echo move single
// windows' levels while the press as a whole stays within it.
constexpr double kTwistSlackDb = 4.0;
// Each group's loudest tone stands at least this far above its next in the window: a key's other
// tones of its group lie below its sidelobes.
constexpr double kGroupMarginDb = 6.0;
// The two tones hold at least this share of the window's energy; background at 10 dB below the
// key and a codec's distortion leave them well above it, speech and music mostly below.
constexpr double kMinShare = 0.5;

float Ratio(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

}  // namespace

HopRules::HopRules(const DetectorSettings& settings)
    : floorAmplitude(32767.0f * Ratio(kFloorDbfs - settings.maxGainDb)),
      maxTwistRatio(Ratio(settings.maxTwistDb + kTwistSlackDb)),
      groupRatio(Ratio(kGroupMarginDb)),
      minShare(static_cast<float>(kMinShare)) {}

SymbolCode HopRules::Decide(const ToneFrame& frame) const noexcept {
    return Decide(frame.amplitude, frame.meanSquare);
}

SymbolCode HopRules::Decide(const std::array<float, kToneCount>& amplitude, float meanSquare) const noexcept {
    const auto loudest = [&](std::size_t first, std::size_t& best, float& next) {
        best = first;
        for (std::size_t t = first + 1; t < first + 4; ++t) {
            if (amplitude[t] > amplitude[best]) best = t;
        }
        next = 0.0f;
        for (std::size_t t = first; t < first + 4; ++t) {
            if (t != best && amplitude[t] > next) next = amplitude[t];
        }
    };
    std::size_t row = 0;
    std::size_t column = 0;
    float nextRow = 0.0f;
    float nextColumn = 0.0f;
    loudest(0, row, nextRow);
    loudest(4, column, nextColumn);
    const float r = amplitude[row];
    const float c = amplitude[column];
    if (r < floorAmplitude || c < floorAmplitude) return kNoSymbol;
    if (r > c * maxTwistRatio || c > r * maxTwistRatio) return kNoSymbol;
    if (r < nextRow * groupRatio || c < nextColumn * groupRatio) return kNoSymbol;
    if (0.5f * (r * r + c * c) < minShare * meanSquare) return kNoSymbol;
    return kKeyTable[row][column - 4];
}

}  // namespace dtmf::detail

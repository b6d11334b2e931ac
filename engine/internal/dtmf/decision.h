// The DTMF decision rule: which key, if any, one level spectrum holds.
#pragma once

#include <array>
#include <cstdint>

#include "dtmf/analysis_format.h"
#include "dtmf/keypad.h"
#include "dtmf/recognizer_settings.h"
#include "dtmf/symbol.h"

namespace dtmf {

// A centre level must lie strictly above this floor (dB) for its tone to count.
constexpr double kToneFloorDb = -30.0;

// One tone: the frequency the rule tests and its two reference frequencies (Hz).
struct Tone {
    std::int32_t centreHz;
    std::int32_t lowerHz;
    std::int32_t upperHz;
};

using ToneGroup = std::array<Tone, kToneGroupSize>;

// Tested in this order; when two tones of a group stand out, the lower one wins.
// Several centres lie 10 Hz above the nominal key frequencies on purpose: each then
// truncates to the bin nearest the nominal frequency.
constexpr ToneGroup kColumnTones = {{
    {1209, 1140, 1320},
    {1336, 1240, 1450},
    {1487, 1390, 1580},
    {1643, 1500, 1770},
}};
constexpr ToneGroup kRowTones = {{
    {697, 640, 780},
    {780, 710, 840},
    {862, 790, 930},
    {951, 880, 1020},
}};

// The level-spectrum bin in which a frequency is looked up (truncating division).
constexpr std::int32_t ToneBin(std::int32_t count, std::int32_t hz) noexcept {
    return (count * hz) / kAnalysisRate;
}

// True when the centre level exceeds both reference levels by more than threshold dB
// and lies above the floor. The three frequencies must fall in bins 1 to count / 2 - 1.
bool ToneStandsOut(const float* levels, std::int32_t count, std::int32_t centreHz, std::int32_t lowerHz,
                   std::int32_t upperHz, std::int32_t threshold) noexcept;

// The key of the first column tone and the first row tone that stand out; kNoSymbol
// when either group has none.
SymbolCode DetectSymbol(const float* levels, std::int32_t count, std::int32_t threshold) noexcept;

// The distinct bins the rule reads for a window of kWindowLength, ascending.
constexpr std::int32_t kDecisionBinCount = 19;
using DecisionBins = std::array<std::int32_t, kDecisionBinCount>;
const DecisionBins& DecisionBinList() noexcept;

// The same rule applied to levels given only for the bins of DecisionBinList(),
// levels[i] being the level of bin DecisionBinList()[i].
SymbolCode DetectSymbolFromBins(const std::array<float, kDecisionBinCount>& levels,
                                std::int32_t threshold) noexcept;

}  // namespace dtmf

// The DTMF keypad: which key each pair of a row and a column tone stands for, and the
// nominal frequencies (Hz) telephones send. The decision rule tests slightly different
// centres; these are for whoever makes or checks tones.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dtmf/symbol.h"

namespace dtmf {

constexpr std::int32_t kToneGroupSize = 4;

// kKeyTable[row][column]: the symbol code of each pair of tones.
constexpr std::array<std::array<SymbolCode, kToneGroupSize>, kToneGroupSize> kKeyTable = {{
    {1, 2, 3, kSymbolA},
    {4, 5, 6, kSymbolB},
    {7, 8, 9, kSymbolC},
    {kStarSymbol, 0, kHashSymbol, kSymbolD},
}};

constexpr std::array<double, kToneGroupSize> kNominalRowHz = {697.0, 770.0, 852.0, 941.0};
constexpr std::array<double, kToneGroupSize> kNominalColumnHz = {1209.0, 1336.0, 1477.0, 1633.0};

struct KeyTones {
    double rowHz;
    double columnHz;
};

// The nominal tone pair of a key; false for a code that names no key.
constexpr bool NominalTones(SymbolCode code, KeyTones& tones) noexcept {
    for (std::size_t row = 0; row < kKeyTable.size(); ++row) {
        for (std::size_t column = 0; column < kKeyTable[row].size(); ++column) {
            if (kKeyTable[row][column] == code) {
                tones = KeyTones{kNominalRowHz[row], kNominalColumnHz[column]};
                return true;
            }
        }
    }
    return false;
}

}  // namespace dtmf

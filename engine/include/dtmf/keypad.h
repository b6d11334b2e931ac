// The nominal keypad frequencies (Hz) of the DTMF keys, as telephones send them.
// The decision rule tests slightly different centres (decision.h); these are for
// whoever makes tones. kKeyTable[row][column] is the key of a row and column pair.
#pragma once

#include <array>
#include <cstddef>

#include "dtmf/decision.h"
#include "dtmf/symbol.h"

namespace dtmf {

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

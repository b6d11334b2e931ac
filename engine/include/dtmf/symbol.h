// Symbol codes: the type in which DTMF keys travel through the whole system.
#pragma once

#include <cstdint>

namespace dtmf {

using SymbolCode = std::int16_t;

constexpr SymbolCode kNoSymbol = -1;
constexpr SymbolCode kStarSymbol = 10;
constexpr SymbolCode kHashSymbol = 11;
constexpr SymbolCode kSymbolA = 12;
constexpr SymbolCode kSymbolB = 13;
constexpr SymbolCode kSymbolC = 14;
constexpr SymbolCode kSymbolD = 15;

// '0'-'9', '*', '#', 'A'-'D'; '?' for anything that is not a key code.
char SymbolToChar(SymbolCode code) noexcept;
// The inverse of SymbolToChar (lower-case a-d accepted); kNoSymbol for other characters.
SymbolCode CharToSymbol(char c) noexcept;

}  // namespace dtmf

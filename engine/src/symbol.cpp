/*
 * Converts between symbol codes and characters, a code being its character's index in one string:
 * 10 is '*'.
 */
#include "dtmf/symbol.h"

namespace dtmf {
namespace {
constexpr char kSymbolChars[] = "0123456789*#ABCD";
}

char SymbolToChar(SymbolCode code) noexcept {
    return (code >= 0 && code <= kSymbolD) ? kSymbolChars[code] : '?';
}

SymbolCode CharToSymbol(char c) noexcept {
    // Lower case folds first, so 'b' gives 13.
    if (c >= 'a' && c <= 'd') c = static_cast<char>(c - 'a' + 'A');
    for (SymbolCode code = 0; code <= kSymbolD; ++code) {
        if (kSymbolChars[code] == c) return code;
    }
    return kNoSymbol;
}

}  // namespace dtmf

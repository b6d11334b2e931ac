/*
 * Checks that SymbolToChar and CharToSymbol undo each other for codes 0 to kSymbolD, and what a
 * lower-case letter and input outside the table give.
 */
#include <doctest.h>

#include "dtmf/symbol.h"

namespace dtmf {

TEST_CASE("symbol codes map to key characters and back") {
    const char keys[] = "0123456789*#ABCD";
    for (SymbolCode code = 0; code <= kSymbolD; ++code) {
        CAPTURE(code);
        CHECK(SymbolToChar(code) == keys[code]);
        CHECK(CharToSymbol(keys[code]) == code);
    }
    CHECK(CharToSymbol('b') == kSymbolB);
    CHECK(SymbolToChar(kNoSymbol) == '?');
    CHECK(SymbolToChar(16) == '?');
    CHECK(CharToSymbol('x') == kNoSymbol);
}

}  // namespace dtmf

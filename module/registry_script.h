// The registry script: the keys and values a registration writes and a removal
// deletes, read from the small braces language of the library's .rgs resource.
//
//   script := item*
//   item   := flag* name ['=' text] ['{' item* '}']      a key
//           | 'val' name '=' text                       a named value of the enclosing key
//   flag   := 'ForceRemove' | 'NoRemove'
//   name   := bare word (letters, digits, '.', '_', '-') | text
//   text   := quoted with apostrophes; '' is an apostrophe, %NAME% a placeholder, %% a percent sign
//   '//' starts a comment that runs to the end of the line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dtmf::module {

// Literal runs and placeholder names are kept apart, so whatever is filled in for
// a placeholder later is never read as script text.
struct ScriptText {
    struct Piece {
        bool isPlaceholder = false;
        std::wstring text;  // the literal characters, or the placeholder's name
    };
    std::vector<Piece> pieces;
};

struct ScriptValue {
    ScriptText name;
    ScriptText data;
};

struct ScriptKey {
    ScriptText name;
    bool forceRemove = false;  // deleted with everything below it before it is written
    bool noRemove = false;     // never deleted by a removal
    std::optional<ScriptText> defaultValue;
    std::vector<ScriptValue> values;
    std::vector<ScriptKey> subkeys;
};

struct ParsedScript {
    std::vector<ScriptKey> keys;
    std::size_t errorLine = 0;  // 1-based line of the first syntax error; 0 when the script is valid
    bool ok() const noexcept { return errorLine == 0; }
};

// Throws only std::bad_alloc.
ParsedScript ParseRegistryScript(std::wstring_view script);

}  // namespace dtmf::module

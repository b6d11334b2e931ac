/*
 * Reads the registry script language with a hand-written lexer and a recursive descent parser. The
 * parser holds one token of lookahead, pulls the next from the lexer as it consumes each, and
 * builds nested keys whose texts are still split into literal and placeholder pieces. The first
 * Invalid or misplaced token stops everything: the result then has no keys, only the line of that
 * token.
 */
#include "registry_script.h"

#include <utility>

namespace dtmf::module {
namespace {

constexpr wchar_t kQuote = L'\'';
constexpr wchar_t kPercent = L'%';
constexpr std::wstring_view kForceRemove = L"ForceRemove";
constexpr std::wstring_view kNoRemove = L"NoRemove";
constexpr std::wstring_view kValue = L"val";

enum class TokenKind { End, Word, Text, Equals, Open, Close, Invalid };

// A default token means the end of the script, which is what the lexer returns once the input is
// used up.
struct Token {
    TokenKind kind = TokenKind::End;
    std::wstring word;  // for Word
    ScriptText text;    // for Text
    std::size_t line = 1;
};

bool IsWordChar(wchar_t c) noexcept {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'.' ||
           c == L'_' || c == L'-';
}

// Narrower than a bare word: a dot or a hyphen between percent signs makes the whole text invalid.
bool IsPlaceholderChar(wchar_t c) noexcept {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_';
}

bool IsSpace(wchar_t c) noexcept {
    // 0xFEFF is the byte order mark, which UTF-8 decoding leaves at the start of the script; as a
    // space it does no harm.
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == 0xFEFF;
}

// Cuts the script into tokens on demand. It does not recover from an Invalid token, and the parser
// never asks for another one after it.
class Lexer {
public:
    explicit Lexer(std::wstring_view script) : m_script(script) {}

    Token Next() {
        SkipSpaceAndComments();
        Token token;
        // Taken after the skipping, so it is the line the token starts on and not the line where
        // the previous one ended.
        token.line = m_nLine;
        if (m_nPos >= m_script.size()) return token;
        const wchar_t c = m_script[m_nPos];
        switch (c) {
            case L'=':
                ++m_nPos;
                token.kind = TokenKind::Equals;
                return token;
            case L'{':
                ++m_nPos;
                token.kind = TokenKind::Open;
                return token;
            case L'}':
                ++m_nPos;
                token.kind = TokenKind::Close;
                return token;
            case kQuote:
                return ReadText(token);
            default:
                break;
        }
        // A lone slash ends up here too, as only a double one starts a comment.
        if (!IsWordChar(c)) {
            token.kind = TokenKind::Invalid;
            return token;
        }
        const std::size_t start = m_nPos;
        while (m_nPos < m_script.size() && IsWordChar(m_script[m_nPos])) ++m_nPos;
        token.kind = TokenKind::Word;
        token.word.assign(m_script.substr(start, m_nPos - start));
        return token;
    }

private:
    void SkipSpaceAndComments() noexcept {
        while (m_nPos < m_script.size()) {
            const wchar_t c = m_script[m_nPos];
            // Lines are counted only here. That is enough because a comment stops before its
            // newline, leaving it for the next round, and a valid text cannot contain one.
            if (c == L'\n') ++m_nLine;
            if (IsSpace(c)) {
                ++m_nPos;
            } else if (c == L'/' && m_nPos + 1 < m_script.size() && m_script[m_nPos + 1] == L'/') {
                while (m_nPos < m_script.size() && m_script[m_nPos] != L'\n') ++m_nPos;
            } else {
                return;
            }
        }
    }

    // Reads 'text' into literal pieces and placeholder pieces.
    Token& ReadText(Token& token) {
        ++m_nPos;  // opening quote
        std::wstring literal;
        auto flushLiteral = [&] {
            // Empty runs are left out, so a text of two apostrophes alone yields no pieces at all.
            // The clear() is needed because a moved-from string has no guaranteed content.
            if (!literal.empty()) token.text.pieces.push_back({false, std::move(literal)});
            literal.clear();
        };
        while (m_nPos < m_script.size()) {
            const wchar_t c = m_script[m_nPos++];
            if (c == L'\n') {
                break;  // texts end on their own line
            }
            if (c == kQuote) {
                // A doubled apostrophe stands for one and does not end the text. Four in a row
                // therefore read as opening quote, one literal apostrophe, closing quote.
                if (m_nPos < m_script.size() && m_script[m_nPos] == kQuote) {
                    literal.push_back(kQuote);
                    ++m_nPos;
                    continue;
                }
                flushLiteral();
                token.kind = TokenKind::Text;
                return token;
            }
            if (c != kPercent) {
                literal.push_back(c);
                continue;
            }
            if (m_nPos < m_script.size() && m_script[m_nPos] == kPercent) {
                literal.push_back(kPercent);
                ++m_nPos;
                continue;
            }
            const std::size_t start = m_nPos;
            while (m_nPos < m_script.size() && IsPlaceholderChar(m_script[m_nPos])) ++m_nPos;
            // A placeholder needs at least one name character and a closing percent sign, so a
            // single percent sign in ordinary text is an error and has to be doubled. As an
            // example, 'a%X%b' becomes the literal a, the placeholder X and the literal b.
            if (m_nPos == start || m_nPos >= m_script.size() || m_script[m_nPos] != kPercent) break;
            flushLiteral();
            token.text.pieces.push_back({true, std::wstring(m_script.substr(start, m_nPos - start))});
            ++m_nPos;  // closing percent sign
        }
        // Reached by a newline, a malformed placeholder or the end of the script before the
        // closing quote. Pieces gathered so far stay in the token, but the parser takes text only
        // from Text tokens.
        token.kind = TokenKind::Invalid;
        return token;
    }

    std::wstring_view m_script;
    std::size_t m_nPos = 0;
    std::size_t m_nLine = 1;
};

// Gives a bare word the same shape as a quoted text, so later stages handle only one form of name.
ScriptText LiteralText(std::wstring word) {
    ScriptText text;
    text.pieces.push_back({false, std::move(word)});
    return text;
}

class Parser {
public:
    // Loads the first token, since each parsing method expects m_token to hold the next unread
    // one.
    explicit Parser(std::wstring_view script) : m_lexer(script) { Advance(); }

    ParsedScript Parse() {
        ParsedScript result;
        if (!ParseItems(result.keys, nullptr) || m_token.kind != TokenKind::End) {
            result.keys.clear();
            result.errorLine = m_token.line;
        }
        return result;
    }

private:
    void Advance() { m_token = m_lexer.Next(); }

    bool IsWord(std::wstring_view word) const noexcept {
        // Only bare words match, and case counts. A key called val can therefore be written in
        // quotes without being taken for a value.
        return m_token.kind == TokenKind::Word && m_token.word == word;
    }

    bool TakeName(ScriptText& name) {
        if (m_token.kind == TokenKind::Word) {
            // The token's content is moved out, which is fine because Advance() replaces the whole
            // token right after.
            name = LiteralText(std::move(m_token.word));
        } else if (m_token.kind == TokenKind::Text) {
            name = std::move(m_token.text);
        } else {
            return false;
        }
        Advance();
        return true;
    }

    bool TakeText(ScriptText& text) {
        if (m_token.kind != TokenKind::Text) return false;
        text = std::move(m_token.text);
        Advance();
        return true;
    }

    // Items up to the closing brace of `owner` (or the end of the script when owner is null).
    bool ParseItems(std::vector<ScriptKey>& keys, ScriptKey* owner) {
        while (m_token.kind != TokenKind::End && m_token.kind != TokenKind::Close) {
            if (IsWord(kValue)) {
                // At the top level there is no enclosing key that could hold a named value.
                if (owner == nullptr) return false;
                Advance();
                ScriptValue value;
                if (!TakeName(value.name) || m_token.kind != TokenKind::Equals) return false;
                Advance();
                if (!TakeText(value.data)) return false;
                owner->values.push_back(std::move(value));
                continue;
            }
            ScriptKey key;
            for (;;) {
                if (IsWord(kForceRemove)) {
                    key.forceRemove = true;
                } else if (IsWord(kNoRemove)) {
                    key.noRemove = true;
                } else {
                    break;
                }
                Advance();
            }
            // The flags may come in any order and may repeat, but deleting a key before writing it
            // contradicts never removing it.
            if (key.forceRemove && key.noRemove) return false;
            if (!TakeName(key.name)) return false;
            if (m_token.kind == TokenKind::Equals) {
                Advance();
                ScriptText text;
                if (!TakeText(text)) return false;
                key.defaultValue = std::move(text);
            }
            if (m_token.kind == TokenKind::Open) {
                Advance();
                // The recursion fills this local key and stops at a closing brace or at the end of
                // the script; only the brace is accepted here. The key is moved into the list
                // afterwards, so the pointer stays valid throughout.
                if (!ParseItems(key.subkeys, &key) || m_token.kind != TokenKind::Close) return false;
                Advance();
            }
            keys.push_back(std::move(key));
        }
        // A closing brace at the top level matches no opening one and is an error. Inside a key
        // the caller checks which token ended the items.
        return owner != nullptr || m_token.kind == TokenKind::End;
    }

    Lexer m_lexer;
    Token m_token;
};

}  // namespace

ParsedScript ParseRegistryScript(std::wstring_view script) { return Parser(script).Parse(); }

}  // namespace dtmf::module

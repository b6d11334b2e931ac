/*
 * A recursive descent parser that turns a whole document into a tree of JsonValue. ParseJson
 * starts it, Value picks the kind from the next character, and Array and Object call Value again
 * for what they contain. All of them advance one shared offset, and any failure throws
 * std::runtime_error with that offset, so no partial tree is returned.
 */
#include "json_reader.h"

#include <cctype>
#include <cstdlib>

namespace cli_test {
namespace {

class Parser {
public:
    explicit Parser(const std::string& text) : m_text(text) {}

    JsonValue Document() {
        JsonValue value = Value();
        SkipSpace();
        // Only white space may follow the value: "1 2" fails here, at offset 2.
        if (m_at != m_text.size()) Fail("text after the document");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string& why) const {
        throw std::runtime_error("JSON: " + why + " at offset " + std::to_string(m_at));
    }

    void SkipSpace() {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at]))) ++m_at;
    }

    // Skips space and looks at the next character without consuming it; callers advance m_at
    // themselves or through Expect.
    char Next() {
        SkipSpace();
        if (m_at >= m_text.size()) Fail("unexpected end");
        return m_text[m_at];
    }

    void Expect(char c) {
        if (Next() != c) Fail(std::string("expected '") + c + "'");
        ++m_at;
    }

    // Leaves the offset alone on a mismatch, so Value can try one word after another at the same
    // place. Text shorter than the word compares unequal.
    bool Literal(const std::string& word) {
        if (m_text.compare(m_at, word.size(), word) != 0) return false;
        m_at += word.size();
        return true;
    }

    JsonValue Value() {
        const char c = Next();
        JsonValue value;
        if (c == '{') return Object();
        if (c == '[') return Array();
        if (c == '"') {
            value.kind = JsonValue::Kind::String;
            value.text = String();
        } else if (Literal("true")) {
            value.kind = JsonValue::Kind::Bool;
            value.boolean = true;
        } else if (Literal("false")) {
            value.kind = JsonValue::Kind::Bool;
        } else if (Literal("null")) {
            value.kind = JsonValue::Kind::Null;
        } else {
            // Whatever starts no other kind is tried as a number, so a stray character such as ']'
            // is reported as "bad number".
            value.kind = JsonValue::Kind::Number;
            value.number = Number();
        }
        return value;
    }

    double Number() {
        const std::size_t start = m_at;
        if (m_at < m_text.size() && m_text[m_at] == '-') ++m_at;
        // Gathers characters loosely and leaves the grammar to strtod, which must use them all:
        // "-12.5e3" gives -12500, while "1-2" stops at the second sign and fails.
        while (m_at < m_text.size() &&
               (std::isdigit(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '.' ||
                m_text[m_at] == 'e' || m_text[m_at] == 'E' || m_text[m_at] == '+' || m_text[m_at] == '-')) {
            ++m_at;
        }
        const std::string digits = m_text.substr(start, m_at - start);
        char* end = nullptr;
        const double number = std::strtod(digits.c_str(), &end);
        // strtod also ends on the terminator for an empty string, so that case needs its own test.
        if (digits.empty() || *end != '\0') Fail("bad number");
        return number;
    }

    std::string String() {
        Expect('"');
        std::string text;
        while (m_at < m_text.size() && m_text[m_at] != '"') {
            char c = m_text[m_at++];
            // The cast keeps UTF-8 bytes from 0x80 up from being negative where char is signed,
            // which would make them look like control characters.
            if (static_cast<unsigned char>(c) < 0x20) Fail("raw control character in string");
            if (c == '\\') {
                if (m_at >= m_text.size()) Fail("unfinished escape");
                c = m_text[m_at++];
                switch (c) {
                    case 'n':
                        text += '\n';
                        break;
                    case 't':
                        text += '\t';
                        break;
                    case 'r':
                        text += '\r';
                        break;
                    case 'b':
                        text += '\b';
                        break;
                    case 'f':
                        text += '\f';
                        break;
                    case 'u': {
                        if (m_at + 4 > m_text.size()) Fail("short \\u escape");
                        text += static_cast<char>(std::strtol(m_text.substr(m_at, 4).c_str(), nullptr, 16));
                        m_at += 4;
                        break;
                    }
                    // Covers the escapes that stand for themselves: quote, backslash and slash.
                    default:
                        text += c;
                        break;
                }
            } else {
                text += c;
            }
        }
        if (m_at >= m_text.size()) Fail("unfinished string");
        ++m_at;
        return text;
    }

    JsonValue Array() {
        JsonValue value;
        value.kind = JsonValue::Kind::Array;
        Expect('[');
        // The empty array is handled first, because the loop demands a value at once. It does so
        // after each comma too, so "[1,]" is refused.
        if (Next() == ']') {
            ++m_at;
            return value;
        }
        for (;;) {
            value.items.push_back(Value());
            if (Next() == ',') {
                ++m_at;
                continue;
            }
            Expect(']');
            return value;
        }
    }

    JsonValue Object() {
        JsonValue value;
        value.kind = JsonValue::Kind::Object;
        Expect('{');
        if (Next() == '}') {
            ++m_at;
            return value;
        }
        for (;;) {
            if (Next() != '"') Fail("expected a member name");
            const std::string name = String();
            Expect(':');
            // Tested before the assignment, which would otherwise replace the earlier member
            // silently.
            if (value.members.count(name) != 0) Fail("duplicate member " + name);
            value.members[name] = Value();
            if (Next() == ',') {
                ++m_at;
                continue;
            }
            Expect('}');
            return value;
        }
    }

    // A reference, not a copy: the text must outlive the parser, as it does in ParseJson, where
    // the parser is a temporary.
    const std::string& m_text;
    std::size_t m_at = 0;
};

}  // namespace

// Throws for an absent name instead of inserting an empty value as std::map's operator[] does. The
// reference stays valid only while this value keeps the member.
const JsonValue& JsonValue::operator[](const std::string& name) const {
    const auto found = members.find(name);
    if (found == members.end()) throw std::runtime_error("JSON: no member " + name);
    return found->second;
}

JsonValue ParseJson(const std::string& document) { return Parser(document).Document(); }

}  // namespace cli_test

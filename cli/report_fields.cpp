/*
 * Formats times and text for the reports. EscapedName takes raw bytes and returns valid UTF-8;
 * CsvField and JsonString only quote and escape, passing bytes above ASCII unchanged, so text of
 * unknown encoding has to go through EscapedName first.
 */
#include "report_fields.h"

#include <cstdio>

namespace dtmf2 {

// Rounds to the nearest millisecond: 1.2346 gives "1.235".
std::string Seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote inside a quoted field is doubled: a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // Unsigned, because where char is signed a UTF-8 byte would be negative and pass for a
        // control character below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

namespace {

bool Continuation(unsigned char byte) { return (byte & 0xc0u) == 0x80u; }

// The length of the well-formed UTF-8 character at `at`, or 0: no overlong forms, no
// surrogates, nothing past U+10FFFF, as Python's decoder takes them.
std::size_t CharacterLength(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        // Past the end reads as 0, which is no continuation byte, so a character cut off by the
        // end of the text is rejected.
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    const unsigned lead = byte(0);
    if (lead < 0x80u) return 1;
    std::size_t length = 0;
    // The range allowed for the second byte, narrowed for four lead bytes. ED A0 80 would be the
    // surrogate U+D800; ED lowers `high` to 9F, so A0 fails.
    unsigned low = 0x80u;
    unsigned high = 0xbfu;
    if (lead >= 0xc2u && lead <= 0xdfu) {
        length = 2;
    } else if (lead >= 0xe0u && lead <= 0xefu) {
        length = 3;
        if (lead == 0xe0u) low = 0xa0u;
        if (lead == 0xedu) high = 0x9fu;
    } else if (lead >= 0xf0u && lead <= 0xf4u) {
        length = 4;
        if (lead == 0xf0u) low = 0x90u;
        if (lead == 0xf4u) high = 0x8fu;
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!Continuation(static_cast<unsigned char>(byte(i)))) return 0;
    }
    return length;
}

}  // namespace

std::string EscapedName(const std::string& bytes) {
    std::string escaped;
    escaped.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = CharacterLength(bytes, at);
        if (length == 0) {
            // Only one byte is escaped before decoding resumes: E2 followed by "(" gives \xe2( and
            // keeps the bracket.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(bytes[at]));
            escaped += escape;
            ++at;
        } else {
            // Doubled so that a name really containing the characters \x41 cannot be taken for an
            // escaped byte.
            if (bytes[at] == '\\') escaped += '\\';
            escaped.append(bytes, at, length);
            at += length;
        }
    }
    return escaped;
}

}  // namespace dtmf2

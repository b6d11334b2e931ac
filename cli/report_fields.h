// The pieces of a printed value that the decode and redact reports share, so that a time, a CSV
// field or a JSON string reads the same whichever command wrote it.
#pragma once

#include <string>

namespace dtmf2 {

// Seconds with millisecond places, as every report shows times.
std::string Seconds(double value);
// A CSV field, quoted only when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);
// A JSON string literal, with control characters as \u escapes.
std::string JsonString(const std::string& text);
// A file name (or a message) as valid UTF-8 that gives back its bytes: a backslash doubled and
// each byte that is not part of a UTF-8 character as \xHH, as the Python batch writes names, so
// that a name read from either tool's output round-trips (dtmf.batch.unescape_name).
std::string EscapedName(const std::string& bytes);

}  // namespace dtmf2

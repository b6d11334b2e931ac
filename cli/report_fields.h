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

}  // namespace dtmf2

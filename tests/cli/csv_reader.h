// A small CSV reader (RFC 4180 quoting) for checking dtmf2's CSV output.
#pragma once

#include <string>
#include <vector>

namespace cli_test {

using CsvRow = std::vector<std::string>;

// Every line a row; throws std::runtime_error on an unfinished quote or a missing final newline.
std::vector<CsvRow> ParseCsv(const std::string& text);

}  // namespace cli_test

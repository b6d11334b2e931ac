// A small CSV reader (RFC 4180 quoting) for checking dtmf2's CSV output.
#pragma once

#include <string>
#include <vector>

namespace cli_test {

using CsvRow = std::vector<std::string>;

// Every line a row; throws std::runtime_error on an unfinished quote or a missing final newline.
std::vector<CsvRow> ParseCsv(const std::string& text);

// The columns of dtmf2 decode's CSV, in order.
enum CsvColumn : std::size_t {
    kFileColumn,
    kRecordColumn,
    kKeyColumn,
    kStartColumn,
    kEndColumn,
    kChannelColumn,
    kChannelsColumn,
    kRowLevelColumn,
    kColumnLevelColumn,
    kConfidenceColumn,
    kSecondsColumn,
    kStatusColumn,
    kErrorColumn,
    kCsvColumns
};

// The rows of `rows` whose record column is `record` ("press" or "file"), in order.
std::vector<CsvRow> RecordRows(const std::vector<CsvRow>& rows, const std::string& record);

}  // namespace cli_test

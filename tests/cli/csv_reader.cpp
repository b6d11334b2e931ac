/*
 * Splits CSV text into rows of fields in one pass, undoing the quoting, and filters such rows by
 * their record column, keeping their order.
 */
#include "csv_reader.h"

#include <stdexcept>

namespace cli_test {

std::vector<CsvRow> ParseCsv(const std::string& text) {
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string field;
    bool quoted = false;
    bool rowOpen = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        rowOpen = true;
        if (quoted) {
            // Inside quotes a doubled quote stands for one character: "a""b" gives a"b. The extra
            // ++i keeps the second quote from closing the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\n') {
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
            rowOpen = false;
        } else {
            field += c;
        }
    }
    // Text after the last newline or a quote still open is an error, while empty text gives no
    // rows.
    if (quoted || rowOpen) throw std::runtime_error("CSV: unfinished last row");
    return rows;
}

std::vector<CsvRow> RecordRows(const std::vector<CsvRow>& rows, const std::string& record) {
    std::vector<CsvRow> picked;
    for (const CsvRow& row : rows) {
        // The size check skips rows too short to have a record column, such as a blank line's
        // single empty field.
        if (row.size() > kRecordColumn && row[kRecordColumn] == record) picked.push_back(row);
    }
    return picked;
}

}  // namespace cli_test

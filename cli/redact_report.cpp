/*
 * Three printers turn redaction results into text, CSV or JSON on a FILE* that they borrow and
 * leave open. The caller calls Begin once, then File for each input, then End; CSV gets its header
 * from Begin, and JSON needs both ends for a valid document. For a live input, LiveSpan comes
 * before File, so text and CSV print its spans at once and do not repeat them in File. JSON
 * ignores LiveSpan and takes the spans from the result that File receives.
 */
#include "redact_report.h"

#include "report_fields.h"

namespace dtmf2 {
namespace {

// Measures time, not channels: a span from 1.0 to 1.5 s adds 0.5 whether one channel or two were
// replaced. Spans that overlapped would be counted twice.
double RemovedSeconds(const RedactResult& result) {
    double removed = 0.0;
    for (const RedactedSpanSeconds& span : result.spans) removed += span.end - span.start;
    return removed;
}

// The separator goes before each number but the first, while the list is still empty: channels 1
// and 3 with "+" give "1+3".
std::string ChannelList(const RedactedSpanSeconds& span, const char* separator) {
    std::string list;
    for (const int channel : span.channels) list += (list.empty() ? "" : separator) + std::to_string(channel);
    return list;
}

// Text: a line "START END" per span (where not every channel was replaced, "chN" after it, as
// decode's --events lines name channels; with --show-keys, the keys last), then one summary line.
class TextReport final : public RedactPrinter {
public:
    TextReport(bool showKeys, bool showNames, std::FILE* out)
        : m_showKeys(showKeys), m_showNames(showNames), m_out(out) {}

    void LiveSpan(const std::string& name, const RedactedSpanSeconds& span) override {
        SpanLine(name, span);
        // Flushed per span so that a reader on a pipe sees it now, not when the stdio buffer
        // fills.
        std::fflush(m_out);
    }

    void File(const RedactResult& result, bool live) override {
        // A failed input gets no summary line. If it was live, the span lines already printed stay
        // without one.
        if (!result.ok) return;
        if (!live) {
            for (const RedactedSpanSeconds& span : result.spans) SpanLine(result.name, span);
        }
        Prefix(result.name);
        const std::size_t count = result.spans.size();
        // One span of 0.5 s in a 10 s input prints "1 span removed (0.500 s of 10.000 s) ->
        // TARGET". An empty output is what marks a dry run here.
        std::fprintf(m_out, "%zu span%s removed (%s s of %s s) -> %s\n", count, count == 1 ? "" : "s",
                     Seconds(RemovedSeconds(result)).c_str(), Seconds(result.seconds).c_str(),
                     result.output.empty() ? "nothing written (--dry-run)" : result.output.c_str());
        std::fflush(m_out);
    }

private:
    void Prefix(const std::string& name) {
        if (m_showNames) std::fprintf(m_out, "%s: ", name.c_str());
    }
    void SpanLine(const std::string& name, const RedactedSpanSeconds& span) {
        Prefix(name);
        std::fprintf(m_out, "%s %s", Seconds(span.start).c_str(), Seconds(span.end).c_str());
        // Channels 1 and 3 of a larger stream print as " ch1+3"; a line without this part means
        // every channel.
        if (!span.everyChannel) {
            std::fprintf(m_out, " ch%s", ChannelList(span, "+").c_str());
        }
        if (m_showKeys) std::fprintf(m_out, " %s", span.keys.c_str());
        std::fputc('\n', m_out);
    }

    bool m_showKeys;
    bool m_showNames;
    std::FILE* m_out;
};

// CSV: a header and one row per span, its channels joined by "+" as decode's are; inputs that
// failed or lost nothing have no rows.
class CsvReport final : public RedactPrinter {
public:
    CsvReport(bool showKeys, std::FILE* out) : m_showKeys(showKeys), m_out(out) {}

    void Begin() override {
        // The header and Row both test m_showKeys, so a column added to one must be added to the
        // other.
        std::fputs(m_showKeys ? "file,output,start,end,channels,keys\n" : "file,output,start,end,channels\n",
                   m_out);
        std::fflush(m_out);
    }
    void LiveSpan(const std::string& name, const RedactedSpanSeconds& span) override {
        // The output column is "-" because a live stream has no target file.
        Row(name, "-", span);
        std::fflush(m_out);
    }
    void File(const RedactResult& result, bool live) override {
        // Rows of a live input went out before its outcome was known, so they remain even if it
        // then fails.
        if (result.ok && !live) {
            for (const RedactedSpanSeconds& span : result.spans) Row(result.name, result.output, span);
        }
        std::fflush(m_out);
    }

private:
    void Row(const std::string& name, const std::string& output, const RedactedSpanSeconds& span) {
        // EscapedName runs first, on the raw bytes, and CsvField then quotes the result if needed.
        // Channels joined by "+" hold no comma, so they need no quoting.
        std::fprintf(m_out, "%s,%s,%s,%s,%s", CsvField(EscapedName(name)).c_str(),
                     CsvField(EscapedName(output)).c_str(), Seconds(span.start).c_str(),
                     Seconds(span.end).c_str(), ChannelList(span, "+").c_str());
        if (m_showKeys) std::fprintf(m_out, ",%s", CsvField(span.keys).c_str());
        std::fputc('\n', m_out);
    }

    bool m_showKeys;
    std::FILE* m_out;
};

// JSON: one document per run, {"files": [...]}, each input with its spans or its error.
class JsonReport final : public RedactPrinter {
public:
    JsonReport(bool showKeys, std::FILE* out) : m_showKeys(showKeys), m_out(out) {}

    // Leaves the array open for File to fill and End to close.
    void Begin() override { std::fputs("{\"files\": [", m_out); }

    void File(const RedactResult& result, bool /*live*/) override {
        // The comma is written before each entry but the first, so no trailing comma is left
        // whichever input comes last. A backslash in a name is doubled by EscapedName and again by
        // JsonString; a JSON parser undoes only the second doubling.
        std::fprintf(m_out, "%s\n  {\"file\": %s, \"output\": %s, ", m_first ? "" : ",",
                     JsonString(EscapedName(result.name)).c_str(),
                     JsonString(EscapedName(result.output)).c_str());
        m_first = false;
        if (!result.ok) {
            // A failed entry is closed here and has no seconds, removed or spans members.
            std::fprintf(m_out, "\"error\": %s}", JsonString(EscapedName(result.error)).c_str());
            std::fflush(m_out);
            return;
        }
        std::fprintf(m_out, "\"seconds\": %s, \"removed\": %s, \"spans\": [", Seconds(result.seconds).c_str(),
                     Seconds(RemovedSeconds(result)).c_str());
        for (std::size_t i = 0; i < result.spans.size(); ++i) {
            const RedactedSpanSeconds& span = result.spans[i];
            // With ", " as separator the list is already the inside of a JSON array, as in [1, 2].
            // The channels are listed even when all were replaced.
            std::fprintf(m_out, "%s\n    {\"start\": %s, \"end\": %s, \"channels\": [%s]", i == 0 ? "" : ",",
                         Seconds(span.start).c_str(), Seconds(span.end).c_str(),
                         ChannelList(span, ", ").c_str());
            if (m_showKeys) std::fprintf(m_out, ", \"keys\": %s", JsonString(span.keys).c_str());
            std::fputc('}', m_out);
        }
        std::fputs(result.spans.empty() ? "]}" : "\n  ]}", m_out);
        std::fflush(m_out);
    }

    void End() override {
        // With no inputs m_first is still true and the document reads {"files": []}.
        std::fputs(m_first ? "]}\n" : "\n]}\n", m_out);
        std::fflush(m_out);
    }

private:
    bool m_showKeys;
    std::FILE* m_out;
    bool m_first = true;
};

}  // namespace

// The printer writes to `out` for as long as it lives, so `out` must stay open until then. Only
// text uses showNames, as CSV and JSON name the input in each row or entry.
std::unique_ptr<RedactPrinter> MakeRedactPrinter(OutputFormat format, bool showKeys, bool showNames,
                                                 std::FILE* out) {
    switch (format) {
        case OutputFormat::Json:
            return std::make_unique<JsonReport>(showKeys, out);
        case OutputFormat::Csv:
            return std::make_unique<CsvReport>(showKeys, out);
        case OutputFormat::Text:
            break;
    }
    return std::make_unique<TextReport>(showKeys, showNames, out);
}

}  // namespace dtmf2

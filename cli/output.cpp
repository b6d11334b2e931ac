#include "output.h"

#include <cmath>

#include "report_fields.h"

namespace dtmf2 {
namespace {

// Channels are shown counted from 1, as --channel counts them.
std::string ShownChannel(std::int32_t channel) { return std::to_string(channel + 1); }

// Every channel the press was heard on, ascending, joined by `separator`.
std::string ShownChannels(const KeyEvent& event, const char* separator) {
    std::string shown;
    for (const std::int32_t channel : HeardOn(event)) {
        if (!shown.empty()) shown += separator;
        shown += ShownChannel(channel);
    }
    return shown;
}

// Text: "ch2" for a press heard on channel 2; one heard on several, its loudest channel first and
// then the others: "ch2+1" was loudest on channel 2 and heard on channel 1 too.
std::string ChannelTag(const KeyEvent& event) {
    std::string tag = "ch" + ShownChannel(event.channel);
    for (const std::int32_t channel : HeardOn(event)) {
        if (channel != event.channel) tag += "+" + ShownChannel(channel);
    }
    return tag;
}

// Text: the key string per input; with --events one "KEY START END" line per press before it,
// which ends in the press's channels where the detector told the input's channels apart.
class TextPrinter final : public ResultPrinter {
public:
    TextPrinter(bool events, bool showNames, std::FILE* out)
        : m_events(events), m_showNames(showNames), m_out(out) {}

    bool PrintsLive() const override { return true; }
    bool LiveKeysEndLines() const override { return m_events; }

    void LiveKey(const std::string& name, const KeyEvent& event) override {
        if (m_events) {
            EventLine(name, event);
        } else {
            // The name goes out once, before the first key of the line. Later keys append to it,
            // so 1, 2 and 3 from "mic" read "mic: 123".
            if (!m_lineOpen) Prefix(name);
            m_lineOpen = true;
            std::fputc(event.key, m_out);
        }
    }
    void Flush() override { std::fflush(m_out); }

    void File(const FileResult& result, bool live) override {
        if (!result.ok && !result.partial) return;
        // The keys are already on the open line, so only its newline is missing. If no key came,
        // the line is started here, so an input without keys still gets its line.
        if (live && !m_events) {
            if (!m_lineOpen) Prefix(result.name);
            std::fputc('\n', m_out);
            m_lineOpen = false;
        } else {
            // Live events were written by LiveKey; only the summary line with the key string is
            // left for them.
            if (m_events && !live) {
                for (const KeyEvent& event : result.decoded.events) EventLine(result.name, event);
            }
            Prefix(result.name);
            std::fprintf(m_out, "%s\n", result.decoded.keys.c_str());
        }
        std::fflush(m_out);
    }

private:
    void Prefix(const std::string& name) {
        if (m_showNames) std::fprintf(m_out, "%s: ", name.c_str());
    }

    void EventLine(const std::string& name, const KeyEvent& event) {
        Prefix(name);
        std::fprintf(m_out, "%c %s %s", event.key, Seconds(event.start).c_str(), Seconds(event.end).c_str());
        if (event.channelsApart > 1) std::fprintf(m_out, " %s", ChannelTag(event).c_str());
        std::fputc('\n', m_out);
    }

    bool m_events;
    bool m_showNames;
    std::FILE* m_out;
    // True while a live key string waits for its newline: set by LiveKey, reset by File, so that
    // the next input starts with its own prefix.
    bool m_lineOpen = false;
};

// The columns of the CSV, which `python3 -m dtmf.batch` writes too: a "press" row per key and a
// "file" row per input after its presses, also for an input without keys or that failed, so
// that every input has a row that says how it went.
constexpr const char* kCsvHeader =
    "file,record,key,start,end,channel,channels,row_level_db,column_level_db,confidence,seconds,status,"
    "error\n";

// The detector's measures, as both tools print them.
std::string Level(float db) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(db));
    return text;
}

std::string Confidence(float share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(share));
    return text;
}

// A JSON number, or null where a measure is not finite, which JSON has no number for.
std::string JsonNumber(float value, const std::string& shown) {
    return std::isfinite(value) ? shown : "null";
}

const char* Status(const FileResult& result) { return result.ok ? "ok" : "error"; }

// CSV: a header, a row per press and a row per input (kCsvHeader). Names and messages are
// escaped to valid UTF-8 (EscapedName).
class CsvPrinter final : public ResultPrinter {
public:
    explicit CsvPrinter(std::FILE* out) : m_out(out) {}

    void Begin() override {
        std::fputs(kCsvHeader, m_out);
        std::fflush(m_out);
    }
    bool PrintsLive() const override { return true; }
    bool LiveKeysEndLines() const override { return true; }
    void LiveKey(const std::string& name, const KeyEvent& event) override { Row(name, event); }
    void Flush() override { std::fflush(m_out); }
    void File(const FileResult& result, bool live) override {
        if ((result.ok || result.partial) && !live) {
            for (const KeyEvent& event : result.decoded.events) Row(result.name, event);
        }
        std::fprintf(m_out, "%s,file,,,,,,,,,%s,%s,%s\n", CsvField(EscapedName(result.name)).c_str(),
                     Seconds(result.decoded.seconds).c_str(), Status(result),
                     CsvField(EscapedName(result.error)).c_str());
        std::fflush(m_out);
    }

private:
    void Row(const std::string& name, const KeyEvent& event) {
        const char key[] = {event.key, '\0'};
        std::fprintf(m_out, "%s,press,%s,%s,%s,%s,%s,%s,%s,%s,,,\n", CsvField(EscapedName(name)).c_str(),
                     CsvField(key).c_str(), Seconds(event.start).c_str(), Seconds(event.end).c_str(),
                     ShownChannel(event.channel).c_str(), ShownChannels(event, "+").c_str(),
                     Level(event.rowLevelDb).c_str(), Level(event.columnLevelDb).c_str(),
                     Confidence(event.confidence).c_str());
    }

    std::FILE* m_out;
};

// JSON: one document per run, {"files": [...]}, written as the inputs finish, with the CSV's
// fields: each input's "status", and each press's loudest channel and the list of all it was
// heard on, counted from 1, and its measures. Names and messages are escaped as in the CSV, so
// the document is valid UTF-8 whatever bytes a name holds.
class JsonPrinter final : public ResultPrinter {
public:
    explicit JsonPrinter(std::FILE* out) : m_out(out) {}

    void Begin() override {
        std::fputs("{\"files\": [", m_out);
        std::fflush(m_out);
    }

    void File(const FileResult& result, bool /*live*/) override {
        std::fprintf(m_out, "%s\n  {\"file\": %s, \"status\": \"%s\", ", m_first ? "" : ",",
                     JsonString(EscapedName(result.name)).c_str(), Status(result));
        m_first = false;
        const std::string error = JsonString(EscapedName(result.error));
        if (!result.ok && !result.partial) {
            std::fprintf(m_out, "\"error\": %s}", error.c_str());
            std::fflush(m_out);
            return;
        }
        const DecodeResult& decoded = result.decoded;
        std::fprintf(m_out, "\"seconds\": %s, \"keys\": %s, \"events\": [", Seconds(decoded.seconds).c_str(),
                     JsonString(decoded.keys).c_str());
        for (std::size_t i = 0; i < decoded.events.size(); ++i) {
            const KeyEvent& event = decoded.events[i];
            const char key[] = {event.key, '\0'};
            std::fprintf(
                m_out,
                "%s\n    {\"key\": %s, \"start\": %s, \"end\": %s, \"channel\": %s, \"channels\": [%s], "
                "\"row_level_db\": %s, \"column_level_db\": %s, \"confidence\": %s}",
                i == 0 ? "" : ",", JsonString(key).c_str(), Seconds(event.start).c_str(),
                Seconds(event.end).c_str(), ShownChannel(event.channel).c_str(),
                ShownChannels(event, ", ").c_str(),
                JsonNumber(event.rowLevelDb, Level(event.rowLevelDb)).c_str(),
                JsonNumber(event.columnLevelDb, Level(event.columnLevelDb)).c_str(),
                JsonNumber(event.confidence, Confidence(event.confidence)).c_str());
        }
        std::fputs(decoded.events.empty() ? "]" : "\n  ]", m_out);
        if (!result.ok) std::fprintf(m_out, ", \"error\": %s", error.c_str());
        std::fputs("}", m_out);
        std::fflush(m_out);
    }

    void End() override {
        // Without entries the array closes on the opening line, giving {"files": []}.
        std::fputs(m_first ? "]}\n" : "\n]}\n", m_out);
        std::fflush(m_out);
    }

private:
    std::FILE* m_out;
    bool m_first = true;
};

}  // namespace

// Only text uses events and showNames; CSV and JSON rows or entries carry the name and times
// regardless.
std::unique_ptr<ResultPrinter> MakePrinter(OutputFormat format, bool events, bool showNames, std::FILE* out) {
    switch (format) {
        case OutputFormat::Json:
            return std::make_unique<JsonPrinter>(out);
        case OutputFormat::Csv:
            return std::make_unique<CsvPrinter>(out);
        case OutputFormat::Text:
            break;
    }
    return std::make_unique<TextPrinter>(events, showNames, out);
}

}  // namespace dtmf2

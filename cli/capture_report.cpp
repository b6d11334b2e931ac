#include "capture_report.h"

#include <cinttypes>

#include "report_fields.h"

namespace dtmf2 {
namespace {

using dtmf::capture::CaptureResult;
using dtmf::capture::Disagreement;
using dtmf::capture::Endpoint;
using dtmf::capture::EventPress;
using dtmf::capture::InbandKey;
using dtmf::capture::StreamResult;

// "192.0.2.1:4000", "[2001:db8::1]:4000".
std::string Place(const Endpoint& endpoint) {
    const bool v6 = endpoint.address.find(':') != std::string::npos;
    return (v6 ? "[" + endpoint.address + "]" : endpoint.address) + ":" + std::to_string(endpoint.port);
}

std::string Ssrc(std::uint32_t ssrc) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIx32, ssrc);
    return text;
}

std::string Number(double value, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string KeyText(char key) { return key == 0 ? "" : std::string(1, key); }

std::string InbandKeys(const StreamResult& stream) {
    std::string keys;
    for (const InbandKey& key : stream.keys) keys += key.key;
    return keys;
}

std::string EventKeys(const StreamResult& stream) {
    std::string keys;
    for (const EventPress& event : stream.events) keys += event.key;
    return keys;
}

// What a disagreement says, in words: "tones 2 at 1.300 s, event 5 at 1.305 s".
std::string Described(const Disagreement& d) {
    std::string text;
    if (d.toneKey != 0) text += "tones " + KeyText(d.toneKey) + " at " + Seconds(d.toneStart);
    if (d.eventKey != 0) {
        if (!text.empty()) text += ", ";
        text += "event " + KeyText(d.eventKey) + " at " + Seconds(d.eventStart);
    }
    return text;
}

const char* Status(const CaptureResult& result) { return result.error.empty() ? "ok" : "error"; }

// Text: a line per stream with its keys from the audio; its events and disagreements on lines
// of their own; with --events a line per press and per event.
class TextCapturePrinter final : public CapturePrinter {
public:
    TextCapturePrinter(bool events, bool showNames, std::FILE* out)
        : m_events(events), m_showNames(showNames), m_out(out) {}

    void Capture(const std::string& name, const CaptureResult& result) override {
        for (const StreamResult& stream : result.streams) {
            const std::string tag = "stream " + std::to_string(stream.index);
            Prefix(name);
            std::fprintf(m_out, "%s %s -> %s ssrc %s %s: %s\n", tag.c_str(), Place(stream.source).c_str(),
                         Place(stream.destination).c_str(), Ssrc(stream.ssrc).c_str(),
                         stream.codec.empty() ? "no audio" : stream.codec.c_str(),
                         InbandKeys(stream).c_str());
            if (m_events) {
                for (const InbandKey& key : stream.keys) {
                    Prefix(name);
                    std::fprintf(m_out, "%s tones %c %s %s\n", tag.c_str(), key.key,
                                 Seconds(key.start).c_str(), Seconds(key.end).c_str());
                }
                for (const EventPress& event : stream.events) {
                    Prefix(name);
                    std::fprintf(m_out, "%s event %c %s %s volume %d%s\n", tag.c_str(), event.key,
                                 Seconds(event.start).c_str(), Seconds(event.start + event.duration).c_str(),
                                 event.volume, event.ended ? "" : " no end");
                }
            } else if (!stream.events.empty()) {
                Prefix(name);
                std::fprintf(m_out, "%s events: %s\n", tag.c_str(), EventKeys(stream).c_str());
            }
            for (const Disagreement& d : stream.disagreements) {
                Prefix(name);
                std::fprintf(m_out, "%s %s: %s\n", tag.c_str(), dtmf::capture::MismatchName(d.kind),
                             Described(d).c_str());
            }
        }
        std::fflush(m_out);
    }

private:
    void Prefix(const std::string& name) {
        if (m_showNames) std::fprintf(m_out, "%s: ", name.c_str());
    }

    bool m_events;
    bool m_showNames;
    std::FILE* m_out;
};

// CSV: the columns of decode's CSV on recordings, then the stream's. A row per record: "press"
// (a key in the audio), "event" (a telephone-event press), "disagreement", "stream" and, last
// for each capture, "file".
constexpr const char* kCaptureCsvHeader =
    "file,record,key,start,end,channel,channels,row_level_db,column_level_db,confidence,seconds,status,error,"
    "stream,source,destination,ssrc,codec,found_by,packets,lost,duplicates,late,silence,volume,ended,"
    "end_packets,disagreement,tone_key,event_key,note\n";

class CsvCapturePrinter final : public CapturePrinter {
public:
    explicit CsvCapturePrinter(std::FILE* out) : m_out(out) {}

    void Begin() override { std::fputs(kCaptureCsvHeader, m_out); }

    void Capture(const std::string& name, const CaptureResult& result) override {
        const std::string file = CsvField(name);
        for (const StreamResult& stream : result.streams) {
            const std::string id = std::to_string(stream.index);
            for (const InbandKey& key : stream.keys) {
                std::fprintf(m_out, "%s,press,%s,%s,%s,1,1,%s,%s,%s,,,,%s,,,,,,,,,,,,,,,,,\n", file.c_str(),
                             CsvField(KeyText(key.key)).c_str(), Seconds(key.start).c_str(),
                             Seconds(key.end).c_str(), Number(key.rowLevelDb, "%.1f").c_str(),
                             Number(key.columnLevelDb, "%.1f").c_str(),
                             Number(key.confidence, "%.3f").c_str(), id.c_str());
            }
            for (const EventPress& event : stream.events) {
                std::fprintf(m_out, "%s,event,%s,%s,%s,,,,,,,,,%s,,,,,,,,,,,%d,%s,%d,,,,\n", file.c_str(),
                             CsvField(KeyText(event.key)).c_str(), Seconds(event.start).c_str(),
                             Seconds(event.start + event.duration).c_str(), id.c_str(), event.volume,
                             event.ended ? "yes" : "no", event.endPackets);
            }
            for (const Disagreement& d : stream.disagreements) {
                const double start = d.toneKey != 0 ? d.toneStart : d.eventStart;
                std::fprintf(m_out, "%s,disagreement,,%s,,,,,,,,,,%s,,,,,,,,,,,,,,%s,%s,%s,\n", file.c_str(),
                             Seconds(start).c_str(), id.c_str(), dtmf::capture::MismatchName(d.kind),
                             CsvField(KeyText(d.toneKey)).c_str(), CsvField(KeyText(d.eventKey)).c_str());
            }
            const auto& c = stream.counts;
            std::fprintf(
                m_out,
                "%s,stream,,%s,%s,,,,,,%s,,,%s,%s,%s,%s,%s,%s,%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64
                ",%s,,,,,,,%s\n",
                file.c_str(), Seconds(stream.firstSeconds).c_str(), Seconds(stream.lastSeconds).c_str(),
                Seconds(stream.audioSeconds).c_str(), id.c_str(), CsvField(Place(stream.source)).c_str(),
                CsvField(Place(stream.destination)).c_str(), Ssrc(stream.ssrc).c_str(),
                CsvField(stream.codec).c_str(), dtmf::capture::OriginName(stream.origin), c.packets, c.lost,
                c.duplicates, c.late, Seconds(c.silenceSeconds).c_str(), CsvField(stream.note).c_str());
        }
        std::fprintf(m_out, "%s,file,,,,,,,,,%s,%s,%s,,,,,,,,,,,,,,,,,,\n", file.c_str(),
                     Seconds(result.seconds).c_str(), Status(result), CsvField(result.error).c_str());
        std::fflush(m_out);
    }

private:
    std::FILE* m_out;
};

// JSON: {"files": [...]}, each capture with its "streams"; a stream's "events" are the presses in
// its audio with the fields of decode's presses, "telephone_events" the RFC 4733 presses.
class JsonCapturePrinter final : public CapturePrinter {
public:
    explicit JsonCapturePrinter(std::FILE* out) : m_out(out) {}

    void Begin() override { std::fputs("{\"files\": [", m_out); }

    void Capture(const std::string& name, const CaptureResult& result) override {
        std::fprintf(m_out, "%s\n  {\"file\": %s, \"status\": \"%s\", \"seconds\": %s, \"link_type\": %s, ",
                     m_first ? "" : ",", JsonString(name).c_str(), Status(result),
                     Seconds(result.seconds).c_str(), JsonString(result.linkType).c_str());
        m_first = false;
        const auto& counts = result.counts;
        std::fprintf(m_out,
                     "\"packets\": %" PRId64 ", \"udp\": %" PRId64 ", \"fragments\": %" PRId64
                     ", \"truncated\": %" PRId64 ", \"refused\": %" PRId64 ", \"streams\": [",
                     counts.packets, counts.udp, counts.fragments, counts.truncated, counts.refused);
        for (std::size_t i = 0; i < result.streams.size(); ++i) Stream(result.streams[i], i == 0);
        std::fputs(result.streams.empty() ? "]" : "\n  ]", m_out);
        if (!result.error.empty()) std::fprintf(m_out, ", \"error\": %s", JsonString(result.error).c_str());
        std::fputs("}", m_out);
        std::fflush(m_out);
    }

    void End() override {
        std::fputs(m_first ? "]}\n" : "\n]}\n", m_out);
        std::fflush(m_out);
    }

private:
    void Stream(const StreamResult& s, bool first) {
        const auto& c = s.counts;
        std::fprintf(
            m_out,
            "%s\n    {\"stream\": %d, \"source\": %s, \"source_port\": %u, \"destination\": %s, "
            "\"destination_port\": %u, \"ssrc\": \"%s\", \"found_by\": \"%s\", \"codec\": %s, "
            "\"rate\": %d, \"event_payload_type\": %s, \"start\": %s, \"end\": %s, \"seconds\": %s, "
            "\"packets\": %" PRId64 ", \"lost\": %" PRId64 ", \"duplicates\": %" PRId64 ", \"late\": %" PRId64
            ", \"undecodable\": %" PRId64 ", \"clock_jumps\": %" PRId64 ", \"other_payload\": %" PRId64
            ", \"silence\": %s, \"keys\": %s",
            first ? "" : ",", s.index, JsonString(s.source.address).c_str(), s.source.port,
            JsonString(s.destination.address).c_str(), s.destination.port, Ssrc(s.ssrc).c_str(),
            dtmf::capture::OriginName(s.origin), s.codec.empty() ? "null" : JsonString(s.codec).c_str(),
            s.rate, s.eventPayloadType < 0 ? "null" : std::to_string(s.eventPayloadType).c_str(),
            Seconds(s.firstSeconds).c_str(), Seconds(s.lastSeconds).c_str(), Seconds(s.audioSeconds).c_str(),
            c.packets, c.lost, c.duplicates, c.late, c.undecodable, c.clockJumps, c.otherPayload,
            Seconds(c.silenceSeconds).c_str(), JsonString(InbandKeys(s)).c_str());
        if (!s.note.empty()) std::fprintf(m_out, ", \"note\": %s", JsonString(s.note).c_str());
        std::fputs(", \"events\": [", m_out);
        for (std::size_t i = 0; i < s.keys.size(); ++i) {
            const InbandKey& key = s.keys[i];
            std::fprintf(
                m_out,
                "%s\n      {\"key\": %s, \"start\": %s, \"end\": %s, \"channel\": 1, \"channels\": [1], "
                "\"row_level_db\": %s, \"column_level_db\": %s, \"confidence\": %s}",
                i == 0 ? "" : ",", JsonString(KeyText(key.key)).c_str(), Seconds(key.start).c_str(),
                Seconds(key.end).c_str(), Number(key.rowLevelDb, "%.1f").c_str(),
                Number(key.columnLevelDb, "%.1f").c_str(), Number(key.confidence, "%.3f").c_str());
        }
        std::fputs(s.keys.empty() ? "], \"telephone_events\": [" : "\n    ], \"telephone_events\": [", m_out);
        for (std::size_t i = 0; i < s.events.size(); ++i) {
            const EventPress& e = s.events[i];
            std::fprintf(
                m_out,
                "%s\n      {\"key\": %s, \"event\": %d, \"start\": %s, \"duration\": %s, \"volume\": %d, "
                "\"ended\": %s, \"end_packets\": %d, \"packets\": %d}",
                i == 0 ? "" : ",", JsonString(KeyText(e.key)).c_str(), e.event, Seconds(e.start).c_str(),
                Seconds(e.duration).c_str(), e.volume, e.ended ? "true" : "false", e.endPackets, e.packets);
        }
        std::fputs(s.events.empty() ? "], \"disagreements\": [" : "\n    ], \"disagreements\": [", m_out);
        for (std::size_t i = 0; i < s.disagreements.size(); ++i) {
            const Disagreement& d = s.disagreements[i];
            std::fprintf(m_out, "%s\n      {\"kind\": \"%s\", \"tone_key\": %s, \"tone_start\": %s, ",
                         i == 0 ? "" : ",", dtmf::capture::MismatchName(d.kind),
                         d.toneKey == 0 ? "null" : JsonString(KeyText(d.toneKey)).c_str(),
                         d.toneKey == 0 ? "null" : Seconds(d.toneStart).c_str());
            std::fprintf(m_out, "\"event_key\": %s, \"event_start\": %s}",
                         d.eventKey == 0 ? "null" : JsonString(KeyText(d.eventKey)).c_str(),
                         d.eventKey == 0 ? "null" : Seconds(d.eventStart).c_str());
        }
        std::fputs(s.disagreements.empty() ? "]}" : "\n    ]}", m_out);
    }

    std::FILE* m_out;
    bool m_first = true;
};

}  // namespace

std::unique_ptr<CapturePrinter> MakeCapturePrinter(OutputFormat format, bool events, bool showNames,
                                                   std::FILE* out) {
    switch (format) {
        case OutputFormat::Json:
            return std::make_unique<JsonCapturePrinter>(out);
        case OutputFormat::Csv:
            return std::make_unique<CsvCapturePrinter>(out);
        case OutputFormat::Text:
            break;
    }
    return std::make_unique<TextCapturePrinter>(events, showNames, out);
}

}  // namespace dtmf2

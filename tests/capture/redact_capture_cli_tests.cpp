// dtmf2 redact on captures, through the tool: the copy written, the report, and the targets a
// capture is refused.
#include <doctest.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "capture_fixture.h"
#include "stream_audio.h"
#include "tool_process.h"

using namespace capture_test;
using cli_test::RunTool;
using cli_test::ScratchDir;

namespace {

// The keys 4 and 8 are in the audio, and 4 is sent as an event as well. No SIP goes with them, so
// the stream has to be recognised from its packets alone. Numbering comes after the events are
// added, so that they take their places among the audio packets.
void WriteCall(const std::string& path) {
    const StreamPlan plan;
    std::vector<RtpOut> packets = AudioPackets(plan, KeyAudio("48", 8000));
    AddEventPackets(plan, EventPlan{'4', 0.1, 0.1, 10, 3}, packets);
    Number(plan, packets);
    PcapWriter writer;
    WritePackets(writer, packets, plan.ssrc, Caller(), Ivr());
    writer.Save(path);
}

}  // namespace

TEST_CASE("redact writes a capture's copy without its keys and reports each stream") {
    ScratchDir dir;
    const std::string in = dir.File("call.pcap");
    const std::string out = dir.File("clean.pcap");
    WriteCall(in);
    const auto run = RunTool({"redact", "--verify", in, "-o", out});
    CHECK(run.exitCode == 0);
    CHECK(run.err.empty());
    // Two spans for two keys: the event for 4 does not count as a third. Its five packets are the
    // updates at 0 and 0.05 s and three copies of the end.
    CHECK(run.out == in + ": stream 1 192.0.2.10:40000 -> 198.51.100.20:50000 PCMU: 2 spans (0.320 s), " +
                         "5 event packets blanked\n");
    const auto decoded = RunTool({"decode", out});
    CHECK(decoded.exitCode == 0);
    // With no SDP to name it, a payload type whose events are blanked no longer reads as events.
    CHECK(decoded.out == "stream 1 192.0.2.10:40000 -> 198.51.100.20:50000 ssrc 0x11223344 PCMU: \n");
    // The exact listing also shows that no temporary file stays behind in the directory.
    CHECK(dir.Entries() == std::vector<std::string>{"call.pcap", "clean.pcap"});
}

TEST_CASE("redact refuses a capture's targets it cannot write, and bad values") {
    ScratchDir dir;
    const std::string in = dir.File("call.pcap");
    WriteCall(in);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // Exit code 1 is for a request the tool understands but will not carry out on a capture, 2 for
    // an option value it does not know. Each message is looked for as a part of the error output.
    const Case cases[] = {
        {{"redact", in, "-o", in}, 1, "-o names the capture itself"},
        {{"redact", in, "--suffix", ".clean"}, 1, "a capture is redacted to a file named by -o OUT"},
        {{"redact", "--format", "json", in, "-o", dir.File("x.pcap")}, 1, "reported as text only"},
        {{"redact", "--rtp-events", "keep", in, "-o", dir.File("x.pcap")}, 2, "is not one of blank, drop"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.message);
        const auto run = RunTool(c.args);
        CHECK(run.exitCode == c.exitCode);
        CHECK(run.err.find(c.message) != std::string::npos);
    }
    // No refusal may leave x.pcap behind, not even an empty one.
    CHECK(dir.Entries() == std::vector<std::string>{"call.pcap"});
}

// A receiver other than the tool's own decoder judges the audio, so a fault shared by redaction
// and decoding would still show. It runs as a separate program.
TEST_CASE("spandsp's receiver hears the keys in the streams' audio before redaction and none after") {
    const std::string peer = DTMF_PEER_PATH;
    if (peer.empty()) {
        MESSAGE("spandsp's receiver is not built (benchmarks off): the check is skipped");
        return;
    }
    ScratchDir dir;
    const std::string in = dir.File("call.pcap");
    const std::string out = dir.File("clean.pcap");
    WriteCall(in);
    REQUIRE(RunTool({"redact", in, "-o", out}).exitCode == 0);
    const auto heard = [&](const std::string& capture) {
        const auto streams = StreamsAudio(capture);
        REQUIRE(streams.size() == 1);
        // Both calls of the lambda use this name, so the first result has to be read before the
        // second call.
        const std::string wav = dir.File("stream.wav");
        SaveWav(wav, streams[0]);
        // Single quotes keep spaces in the paths from splitting the command; the paths themselves
        // must hold no single quote.
        const std::string command = "'" + peer + "' '" + wav + "'";
        // The pipe is closed by pclose even when a REQUIRE below leaves the lambda early.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        std::string json;
        char buffer[4096];
        // A pipe can hand over its output in pieces, so reading goes on until nothing more comes.
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
            json.append(buffer, got);
        const std::size_t keys = json.find("\"keys\": \"");
        REQUIRE(keys != std::string::npos);
        // The marker is 9 characters long. In {"keys": "48"} it is found at 1, the value starts at
        // 10 and the closing quote is at 12, so the length is 12 - 1 - 9 = 2.
        return json.substr(keys + 9, json.find('"', keys + 9) - keys - 9);
    };
    CHECK(heard(in) == "48");
    CHECK(heard(out).empty());
}

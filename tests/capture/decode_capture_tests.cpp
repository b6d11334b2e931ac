// dtmf2 decode on captures, through the tool: every format with its stream columns, the options,
// and inputs it cannot read.
#include <doctest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "capture_fixture.h"
#include "tool_process.h"

using namespace capture_test;
using cli_test::RunTool;
using cli_test::ScratchDir;

namespace {

// A call offered by SDP whose events say 5 where the audio says 2.
PcapWriter Disagreeing() {
    const StreamPlan plan;
    std::vector<RtpOut> packets = AudioPackets(plan, KeyAudio("12", 8000));
    // The fields are key, start, duration, volume and copies of the end packet. The keys of "12"
    // start 0.1 and 0.3 s into the audio, so both events lie exactly on tones and only the digit
    // of the second is wrong.
    AddEventPackets(plan, EventPlan{'1', 0.1, 0.1, 10, 3}, packets);
    AddEventPackets(plan, EventPlan{'5', 0.3, 0.1, 10, 3}, packets);
    // Numbering waits until audio and event packets are together, since both belong to one RTP
    // stream.
    Number(plan, packets);
    PcapWriter writer;
    writer.Udp(plan.startSeconds - 0.5, Address{"198.51.100.20", 5060}, Address{"192.0.2.10", 5060},
               SipWithSdp(Ivr(), {"0 PCMU/8000", "101 telephone-event/8000"}, true));
    WritePackets(writer, packets, plan.ssrc, Caller(), Ivr());
    return writer;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline gives no extra empty line for a final newline, so the number of lines equals the
    // number of rows.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST_CASE("decode on a capture prints each stream with its keys, events and disagreements") {
    ScratchDir dir;
    const std::string path = dir.File("call.pcap");
    Disagreeing().Save(path);

    const auto text = RunTool({"decode", path});
    CHECK(text.exitCode == 0);
    // Times count from the SIP message, the first packet in the capture. The stream starts at
    // 0.52, so the second key is at 0.52 + 0.3 = 0.820. The first key agrees with its event and
    // gets no line.
    CHECK(text.out ==
          "stream 1 192.0.2.10:40000 -> 198.51.100.20:50000 ssrc 0x11223344 PCMU: 12\n"
          "stream 1 events: 15\n"
          "stream 1 different digit: tones 2 at 0.820, event 5 at 0.820\n");

    const auto csv = RunTool({"decode", "--format", "csv", path});
    CHECK(csv.exitCode == 0);
    const auto rows = Lines(csv.out);
    REQUIRE(rows.size() == 8);  // header, 2 presses, 2 events, 1 disagreement, the stream, the file
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    CHECK(rows[0].rfind("file,record,key,start,end,channel,channels,row_level_db,column_level_db,confidence,"
                        "seconds,status,error,stream,source,destination,ssrc,codec,found_by,",
                        0) == 0);
    // Thirty commas mean 31 columns in each kind of row, with unused ones left empty. Counting
    // them this way works only while no field contains a comma itself.
    for (const std::string& row : rows) CHECK(std::count(row.begin(), row.end(), ',') == 30);
    // The first key starts at 0.52 + 0.1 = 0.620. The comparison stops there and leaves the
    // measured end open.
    CHECK(rows[1].rfind(path + ",press,1,0.620,", 0) == 0);
    CHECK(rows[4].rfind(path + ",event,5,0.820,0.920,", 0) == 0);
    CHECK(rows[5].find(",disagreement,,0.820,") != std::string::npos);
    CHECK(rows[5].find(",different digit,2,5,") != std::string::npos);
    CHECK(rows[6].find(",stream,,0.520,") != std::string::npos);
    CHECK(rows[6].find(",192.0.2.10:40000,198.51.100.20:50000,0x11223344,PCMU,sdp,") != std::string::npos);
    CHECK(rows[7] == path + ",file,,,,,,,,,1.000,ok,,,,,,,,,,,,,,,,,,,");

    const auto json = RunTool({"decode", "--format", "json", path});
    CHECK(json.exitCode == 0);
    CHECK(json.out.find("\"streams\": [") != std::string::npos);
    CHECK(json.out.find("\"keys\": \"12\"") != std::string::npos);
    CHECK(json.out.find("\"telephone_events\": [") != std::string::npos);
    CHECK(json.out.find("{\"kind\": \"different digit\", \"tone_key\": \"2\"") != std::string::npos);
}

TEST_CASE("decode's capture options reach the reader, and bad values are usage errors") {
    ScratchDir dir;
    const std::string path = dir.File("opus.pcap");
    StreamPlan plan;
    plan.codec = Codec::Opus;
    plan.payloadType = 96;
    std::vector<RtpOut> packets = AudioPackets(plan, KeyAudio("9", 16000));
    Number(plan, packets);
    PcapWriter writer;
    // Only the first packet is written, too little for the heuristic, so whatever is found later
    // is due to the options.
    WritePackets(writer, {packets.begin(), packets.begin() + 1}, plan.ssrc, Caller(), Ivr());
    writer.Save(path);

    const auto unknown = RunTool({"decode", path});
    CHECK(unknown.exitCode == 0);
    CHECK(unknown.out.empty());  // one packet: no flow reads as RTP
    // Both options are needed: the port range, which holds the destination port 50000, makes the
    // packet a stream, and the payload option says how to decode type 96.
    const auto named =
        RunTool({"decode", "--rtp-port", "50000-50001", "--rtp-payload", "96=opus/48000/2", path});
    CHECK(named.exitCode == 0);
    // The comparison ends at the colon because the single packet comes from the audio's lead-in,
    // before the key.
    CHECK(named.out.find("stream 1 192.0.2.10:40000 -> 198.51.100.20:50000 ssrc 0x11223344 opus:") == 0);

    for (const auto& args : std::vector<std::vector<std::string>>{{"decode", "--rtp-port", "70000", path},
                                                                  {"decode", "--rtp-payload", "96", path}}) {
        const auto bad = RunTool(args);
        // Exit code 2 marks a wrong command line, as opposed to the 1 for an input that fails in
        // the next test.
        CHECK(bad.exitCode == 2);
        // args[1] is the option's name, which the message must repeat.
        CHECK(bad.err.find("option " + args[1]) != std::string::npos);
    }
}

TEST_CASE("a capture cut short keeps its keys and fails; a recording among captures fails alone") {
    ScratchDir dir;
    const std::string cut = dir.File("cut.pcap");
    Bytes data = Disagreeing().Data();
    // The IP, UDP and RTP headers of one packet alone take 40 bytes, so removing 30 damages the
    // last packet and no other.
    data.resize(data.size() - 30);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // tool opens it. Binary mode keeps bytes from being translated as line ends.
    std::ofstream(cut, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    const std::string text = dir.File("notes.txt");
    std::ofstream(text) << "not audio and not a capture\n";

    const auto run = RunTool({"decode", cut, text});
    // The capture comes first, so the failure over its cut must not keep the tool from going on to
    // the text file.
    CHECK(run.exitCode == 1);
    // With two inputs each stream line begins with its file's path; the runs on a single file
    // above print none.
    CHECK(run.out.find(cut + ": stream 1 ") == 0);
    CHECK(run.out.find("PCMU: 12\n") != std::string::npos);
    CHECK(run.err.find(cut + ": capture cut short after packet") != std::string::npos);
    CHECK(run.err.find(text + ": not a pcap or pcapng capture") != std::string::npos);
}

// Redaction of captures: the keys gone from every stream's audio and events, every packet that
// held none byte for byte as it was, and streams it cannot re-encode refused where they hold keys.
#include <doctest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "capture/capture_redactor.h"
#include "capture_fixture.h"

using namespace capture_test;
using dtmf::capture::EventRedaction;

namespace {

// The records of a capture the tests wrote (classic pcap or pcapng), as bytes each.
std::vector<Bytes> Records(const Bytes& file) {
    std::vector<Bytes> records;
    // A pcapng file starts with the byte 0x0A of its section header. Its header blocks are
    // returned as records like the others, while the 24-byte header of a classic file is skipped.
    const bool pcapng = file[0] == 0x0A;
    std::size_t at = pcapng ? 0 : 24;
    while (at + 16 <= file.size()) {
        std::size_t size = 0;
        if (pcapng) {
            // A pcapng block's length covers the whole block, whereas a classic record's length
            // leaves out the 16 bytes before the frame. A frame of 214 bytes gives 248 here and
            // 230 below. The top byte is widened before its shift so that it cannot run into an
            // int's sign bit.
            size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 |
                   static_cast<std::size_t>(file[at + 7]) << 24;
        } else {
            size = 16 + (file[at + 8] | file[at + 9] << 8 | file[at + 10] << 16 |
                         static_cast<std::size_t>(file[at + 11]) << 24);
        }
        records.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                             file.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return records;
}

// A file that cannot be opened gives no bytes, and Records needs at least one, so callers load
// only files they know to exist.
Bytes Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The process number in the names keeps test runs side by side from sharing files. The destructor
// removes both files even when a REQUIRE ends the test early, and a file that was never written
// does no harm there.
struct Paths {
    std::string in = "redact_in_" + std::to_string(::getpid()) + ".pcap";
    std::string out = "redact_out_" + std::to_string(::getpid()) + ".pcap";
    ~Paths() {
        std::remove(in.c_str());
        std::remove(out.c_str());
    }
};

// Three streams: µ-law with keys in its audio and as events (offered by SDP), A-law with keys
// in its audio alone, GSM with no keys; and a datagram that is no RTP.
PcapWriter ThreeStreams(bool pcapng, Codec third = Codec::Gsm, const std::string& thirdKeys = "") {
    PcapWriter writer(Link::Ethernet, pcapng);
    // Only the first stream is described by SDP. The others use payload types 8 and 3, whose
    // codecs are static assignments.
    writer.Udp(999.0, Address{"198.51.100.20", 5060}, Address{"192.0.2.10", 5060},
               SipWithSdp(Ivr(), {"0 PCMU/8000", "101 telephone-event/8000"}, true));
    // The first byte, 0x42, has 01 in its top two bits where RTP version 2 has 10.
    writer.Udp(999.1, Address{"192.0.2.53", 53}, Address{"192.0.2.10", 33000}, Bytes(60, 0x42));
    StreamPlan ulaw;
    std::vector<RtpOut> first = AudioPackets(ulaw, KeyAudio("1234", 8000));
    // Presses last 0.1 s and start 0.2 s apart, at 0.1, 0.3, 0.5 and 0.7 s. Each makes five
    // packets: two updates and three copies of the end.
    for (int i = 0; i < 4; ++i) AddEventPackets(ulaw, EventPlan{"1234"[i], 0.1 + 0.2 * i, 0.1, 10, 3}, first);
    Number(ulaw, first);
    StreamPlan alaw;
    alaw.codec = Codec::Pcma;
    alaw.payloadType = 8;
    alaw.ssrc = 0xA1A1A1A1;
    std::vector<RtpOut> second = AudioPackets(alaw, KeyAudio("56", 8000));
    Number(alaw, second);
    StreamPlan other;
    other.codec = third;
    other.payloadType = 3;
    other.ssrc = 0x63636363;
    // With no keys asked for, the third stream is one second of silence, so it exists and is
    // decoded but has nothing to redact.
    std::vector<RtpOut> rest = AudioPackets(
        other, thirdKeys.empty() ? std::vector<std::int16_t>(8000, 0) : KeyAudio(thirdKeys, 8000));
    Number(other, rest);
    // The streams are written one after another, and the tests below rely on this order when they
    // pick a stream by its index.
    WritePackets(writer, first, ulaw.ssrc, Caller(), Ivr());
    WritePackets(writer, second, alaw.ssrc, Address{"192.0.2.11", 41000}, Address{"198.51.100.21", 51000});
    WritePackets(writer, rest, other.ssrc, Address{"192.0.2.12", 42000}, Address{"198.51.100.22", 52000});
    return writer;
}

}  // namespace

TEST_CASE("redaction leaves no key in audio or events and every other packet as it was") {
    for (const bool pcapng : {false, true}) {
        for (const EventRedaction events : {EventRedaction::Blank, EventRedaction::Drop}) {
            CAPTURE(pcapng);
            CAPTURE(static_cast<int>(events));
            const Paths paths;
            ThreeStreams(pcapng).Save(paths.in);
            const auto before = dtmf::capture::DecodeCapture(paths.in, {});
            REQUIRE(before.streams.size() == 3);
            // Shows that the keys can be heard before redaction; without this, finding none
            // afterwards would prove nothing.
            CHECK(InbandKeys(before.streams[0]) == "1234");
            CHECK(InbandKeys(before.streams[1]) == "56");

            dtmf::capture::CaptureRedactionSettings settings;
            settings.events = events;
            const auto redaction = dtmf::capture::RedactCapture(paths.in, paths.out, settings);
            REQUIRE(redaction.error.empty());
            REQUIRE(redaction.streams.size() == 3);
            // One span for each key, although each is both in the audio and sent as an event.
            CHECK(redaction.streams[0].spans == 4);
            CHECK(redaction.streams[0].eventPackets == 4 * 5);
            CHECK(redaction.streams[1].spans == 2);
            // A codec that is not re-encoded is only noted as long as its stream holds no keys;
            // the redaction itself still succeeds.
            CHECK(redaction.streams[2].note.find("codec GSM is not re-encoded") != std::string::npos);
            CHECK_FALSE(redaction.streams[2].keysLeft);

            const auto after = dtmf::capture::DecodeCapture(paths.out, {});
            CHECK(after.error.empty());
            REQUIRE(after.streams.size() == 3);
            for (const auto& stream : after.streams) {
                CHECK(InbandKeys(stream).empty());
                // A blanked event is still decoded as an event, but its key reads as '?'. When
                // events are dropped there are none to look at, and the count below tells the two
                // cases apart.
                for (const auto& event : stream.events) CHECK(event.key == '?');
            }
            CHECK(after.streams[0].events.size() == (events == EventRedaction::Drop ? 0u : 4u));

            // Records that held no key are the same bytes; the others differ only past the
            // RTP header, and are as many as the redaction says.
            const std::vector<Bytes> in = Records(Load(paths.in));
            const std::vector<Bytes> out = Records(Load(paths.out));
            CHECK(in.size() == out.size() + static_cast<std::size_t>(redaction.packetsDropped));
            // Everything before the RTP payload: the record's own header (28 bytes in pcapng, 16
            // in classic pcap), Ethernet 14, IPv4 20, UDP 8 and RTP 12, so 82 or 70 in all. The
            // record's time is part of it, so changed times would be noticed too.
            const std::size_t headers = pcapng ? 28 + 14 + 20 + 8 + 12 : 16 + 14 + 20 + 8 + 12;
            std::size_t changed = 0;
            // i walks the input and j the output, and j stays where it is when an input record has
            // no counterpart. In a classic file a dropped event is 74 bytes long and the µ-law
            // audio record after it 230, so their sizes tell them apart. A blanked event keeps its
            // size and counts as changed.
            for (std::size_t i = 0, j = 0; i < in.size() && j < out.size(); ++i) {
                if (in[i] == out[j]) {
                    ++j;
                    continue;
                }
                if (in[i].size() != out[j].size()) continue;  // a dropped event packet
                CHECK(Bytes(in[i].begin(), in[i].begin() + static_cast<std::ptrdiff_t>(headers)) ==
                      Bytes(out[j].begin(), out[j].begin() + static_cast<std::ptrdiff_t>(headers)));
                ++changed;
                ++j;
            }
            CHECK(changed == static_cast<std::size_t>(redaction.packetsChanged));
            // Without this, a redaction that changed nothing and reported nothing would pass the
            // comparison above.
            CHECK(changed > 0);
        }
    }
}

TEST_CASE("a stream with keys in a codec redaction does not re-encode refuses the capture") {
    const Paths paths;
    ThreeStreams(false, Codec::Gsm, "789").Save(paths.in);
    const auto redaction = dtmf::capture::RedactCapture(paths.in, paths.out, {});
    // The message counts streams from 1, so stream 3 is the one at index 2.
    CHECK(redaction.error.find("stream 3 (GSM) holds keys") != std::string::npos);
    REQUIRE(redaction.streams.size() == 3);
    CHECK(redaction.streams[2].keysLeft);
    // One stream that cannot be redacted stops the whole copy, even though the other two could
    // have been written.
    CHECK_FALSE(std::ifstream(paths.out).good());
}

TEST_CASE("a capture that cannot be read is an error and writes nothing") {
    const Paths paths;
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the redactor opens it. Its ten bytes are fewer than a pcap header has.
    std::ofstream(paths.in) << "no capture";
    const auto redaction = dtmf::capture::RedactCapture(paths.in, paths.out, {});
    CHECK_FALSE(redaction.error.empty());
    CHECK_FALSE(std::ifstream(paths.out).good());
}

// The codecs: G.711's own tables against spandsp's, and keys through every library codec with
// the payload types an SDP body in the capture (or the user) names.
#include <doctest.h>

#include <spandsp.h>

#include "capture_fixture.h"
#include "codecs/g711.h"

using namespace capture_test;

namespace {

// payloadType goes into the RTP packets and rtpmap into the SDP, so the number that opens rtpmap
// must equal payloadType. With 111 in one and 112 in the other the SDP would not describe the
// stream.
struct CodecCase {
    Codec codec;
    std::uint8_t payloadType;
    std::string rtpmap;
    std::string fmtp;
    bool v6;
};

PcapWriter CallWith(const CodecCase& c, const std::string& keys, bool sdp) {
    StreamPlan plan;
    plan.codec = c.codec;
    plan.payloadType = c.payloadType;
    // The audio is made at CodecRate, not at the rate written in the rtpmap, because the two can
    // differ: G.722 samples at 16 kHz but is announced with a clock of 8000.
    std::vector<RtpOut> packets = AudioPackets(plan, KeyAudio(keys, CodecRate(c.codec)));
    Number(plan, packets);
    PcapWriter writer;
    if (sdp) {
        // The SDP travels from the IVR to the caller and names the IVR's media address, which is
        // where the caller's stream is sent. It is written ahead of the RTP, so the payload type
        // is already described when the first packet is read.
        writer.Udp(plan.startSeconds - 0.5, Address{Ivr(c.v6).ip, 5060}, Address{Caller(c.v6).ip, 5060},
                   SipWithSdp(Ivr(c.v6), {c.rtpmap, "101 telephone-event/8000"}, false, c.fmtp));
    }
    WritePackets(writer, packets, plan.ssrc, Caller(c.v6), Ivr(c.v6));
    return writer;
}

}  // namespace

TEST_CASE("G.711 decodes and encodes as spandsp does") {
    for (int code = 0; code < 256; ++code) {
        CAPTURE(code);
        CHECK(dtmf::capture::UlawToLinear(static_cast<std::uint8_t>(code)) ==
              ulaw_to_linear(static_cast<std::uint8_t>(code)));
        CHECK(dtmf::capture::AlawToLinear(static_cast<std::uint8_t>(code)) ==
              alaw_to_linear(static_cast<std::uint8_t>(code)));
    }
    // Differences are counted rather than checked one by one: a CHECK per sample would make 131072
    // assertions for the two laws.
    int ulawDiffer = 0;
    int alawDiffer = 0;
    // The counter is an int because an int16_t could never reach 32768, and the loop would not
    // end.
    for (int sample = -32768; sample < 32768; ++sample) {
        const auto linear = static_cast<std::int16_t>(sample);
        ulawDiffer += dtmf::capture::LinearToUlaw(linear) != linear_to_ulaw(linear);
        alawDiffer += dtmf::capture::LinearToAlaw(linear) != linear_to_alaw(linear);
    }
    CHECK(ulawDiffer == 0);
    CHECK(alawDiffer == 0);
}

TEST_CASE("keys come through every codec a Debian library decodes") {
    const CodecCase cases[] = {
        {Codec::Pcma, 8, "8 PCMA/8000", "", false},
        {Codec::Gsm, 3, "3 GSM/8000", "", true},
        {Codec::G722, 9, "9 G722/8000", "", false},
        {Codec::G729, 18, "18 G729/8000", "", true},
        {Codec::Opus, 111, "111 opus/48000/2", "", false},
        {Codec::Amr, 97, "97 AMR/8000", "97 octet-align=1", true},
    };
    for (const CodecCase& c : cases) {
        CAPTURE(c.rtpmap);
        const auto result = Read(CallWith(c, "159#", true));
        CHECK(result.error.empty());
        // The one SIP message is the one CallWith writes when sdp is true.
        CHECK(result.counts.sip == 1);
        REQUIRE(result.streams.size() == 1);
        const auto& stream = result.streams.front();
        CHECK(stream.origin == dtmf::capture::StreamOrigin::Sdp);
        CHECK(stream.codec == CodecName(c.codec));
        CHECK(stream.rate == CodecRate(c.codec));
        CHECK(stream.note.empty());
        CHECK(stream.counts.undecodable == 0);
        CHECK(InbandKeys(stream) == "159#");
        // A lead-in of 0.1 s and four keys of 0.1 s, each with a 0.1 s pause, make 0.9 s. doctest
        // scales epsilon by one plus the value, so 0.03 allows about 0.03 * 1.9 = 0.057 s, room
        // for codecs that work in whole frames.
        CHECK(stream.audioSeconds == doctest::Approx(0.1 + 4 * 0.2).epsilon(0.03));
    }
}

TEST_CASE("a dynamic payload type no SDP names is decoded once the user names it") {
    // With sdp false, CallWith never writes the rtpmap; it is there only to fill the struct.
    const CodecCase opus{Codec::Opus, 111, "111 opus/48000/2", "", false};
    const PcapWriter writer = CallWith(opus, "360", false);
    const auto unnamed = Read(writer);
    REQUIRE(unnamed.streams.size() == 1);
    CHECK(InbandKeys(unnamed.streams[0]).empty());
    CHECK(unnamed.streams[0].note.find("payload type 111 is not known") != std::string::npos);
    // The stream is still listed although nothing in it can be decoded, and every one of its
    // packets is counted as another payload.
    CHECK(unnamed.streams[0].counts.otherPayload == unnamed.streams[0].counts.packets);

    dtmf::capture::CaptureSettings settings;
    // The map's key is the payload type found in the packets. The rest is what an rtpmap would
    // have said, here with Opus's RTP clock of 48000 and two channels.
    settings.payloadTypes[111] = dtmf::capture::PayloadFormat{"opus", 48000, 2, ""};
    const auto named = Read(writer, settings);
    REQUIRE(named.streams.size() == 1);
    CHECK(named.streams[0].codec == "opus");
    CHECK(InbandKeys(named.streams[0]) == "360");
}

TEST_CASE("a stream on a port the user names is RTP from its first packet") {
    PcapWriter writer;
    StreamPlan plan;
    std::vector<RtpOut> packets = AudioPackets(plan, KeyAudio("7", 8000));
    Number(plan, packets);
    WritePackets(writer, {packets[0]}, plan.ssrc, Caller(), Ivr());  // one packet alone: no heuristic
    CHECK(Read(writer).streams.empty());
    dtmf::capture::CaptureSettings settings;
    // A range whose ends are equal names a single port, so both ends must be included. The port is
    // the stream's destination port.
    settings.rtpPorts.push_back({Ivr().port, Ivr().port});
    const auto result = Read(writer, settings);
    REQUIRE(result.streams.size() == 1);
    CHECK(result.streams[0].origin == dtmf::capture::StreamOrigin::Port);
}

TEST_CASE("payload type and port options are read or refused with the form they take") {
    std::int32_t type = 0;
    dtmf::capture::PayloadFormat format;
    std::string error;
    CHECK(dtmf::capture::ParsePayloadType("96=opus/48000/2", type, format, error));
    CHECK(type == 96);
    CHECK(format.name == "opus");
    CHECK(format.clockRate == 48000);
    CHECK(format.channels == 2);
    // In turn: nothing, no "=", no rate, a type above 127 (RTP has seven bits for it), a rate of
    // zero, no name, a type that is no number, a slash without channels, and text after the end.
    for (const char* bad : {"", "96", "96=opus", "128=PCMU/8000", "96=PCMU/0", "96=/8000", "x=PCMU/8000",
                            "96=PCMU/8000/", "96=PCMU/8000 extra"}) {
        CAPTURE(bad);
        CHECK_FALSE(dtmf::capture::ParsePayloadType(bad, type, format, error));
        CHECK(error.find("PT=NAME/RATE") != std::string::npos);
    }
    dtmf::capture::PortRange range;
    CHECK(dtmf::capture::ParsePortRange("10000-20000", range, error));
    CHECK(range.first == 10000);
    CHECK(range.last == 20000);
    // A single port is read as a range that starts and ends on it.
    CHECK(dtmf::capture::ParsePortRange("5004", range, error));
    CHECK(range.first == 5004);
    CHECK(range.last == 5004);
    // Zero and 65536 lie just outside the valid ports 1 to 65535, 20-10 runs backwards, and the
    // others are incomplete or hold stray letters.
    for (const char* bad : {"", "0", "65536", "20-10", "1-", "a", "5004x"}) {
        CAPTURE(bad);
        CHECK_FALSE(dtmf::capture::ParsePortRange(bad, range, error));
    }
}

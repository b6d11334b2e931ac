// The capture reader: link layers, IP versions, pcap and pcapng, and captures it cannot read.
#include <doctest.h>

#include <cstdio>
#include <string>

#include "capture_fixture.h"

using namespace capture_test;
using dtmf::capture::StreamOrigin;

namespace {

// One caller's stream of G.711 µ-law carrying "159" in its audio.
PcapWriter OneCall(Link link, bool v6, bool pcapng = false) {
    // The order of calls matters: AudioPackets cuts the audio into packets, Number goes over the
    // complete set, and only then are they written. No SIP message is written, so the reader has
    // to find the stream from its packets alone.
    PcapWriter writer(link, pcapng);
    StreamPlan plan;
    auto packets = AudioPackets(plan, KeyAudio("159", 8000));
    Number(plan, packets);
    WritePackets(writer, packets, plan.ssrc, Caller(v6), Ivr(v6));
    return writer;
}

}  // namespace

TEST_CASE("every link layer and both IP versions carry a stream to its keys") {
    struct Case {
        Link link;
        bool v6;
        bool pcapng;
        const char* linkName;
    };
    const Case cases[] = {
        {Link::Ethernet, false, false, "EN10MB"},
        {Link::Ethernet, true, false, "EN10MB"},
        {Link::EthernetVlan, true, false, "EN10MB"},
        {Link::LinuxCooked, false, false, "LINUX_SLL"},
        {Link::LinuxCooked2, true, false, "LINUX_SLL2"},
        {Link::RawIp, false, false, "RAW"},
        {Link::RawIp, true, true, "RAW"},
        {Link::Loopback, true, false, "NULL"},
        {Link::Ethernet, false, true, "EN10MB"},
    };
    for (const Case& c : cases) {
        // These values are printed only when a check below fails, and tell which row of the table
        // it was.
        CAPTURE(c.linkName);
        CAPTURE(c.v6);
        CAPTURE(c.pcapng);
        const auto result = Read(OneCall(c.link, c.v6, c.pcapng));
        CHECK(result.error.empty());
        CHECK(result.linkType == c.linkName);
        // REQUIRE ends the test case here if the count is wrong, so front() is not called on an
        // empty list.
        REQUIRE(result.streams.size() == 1);
        const auto& stream = result.streams.front();
        CHECK(InbandKeys(stream) == "159");
        CHECK(stream.source.address == Caller(c.v6).ip);
        CHECK(stream.source.port == Caller(c.v6).port);
        CHECK(stream.destination.address == Ivr(c.v6).ip);
        CHECK(stream.destination.port == Ivr(c.v6).port);
        CHECK(stream.ssrc == StreamPlan{}.ssrc);
        // OneCall writes no SDP and the default settings name no port, which leaves the heuristic
        // as the way to find the stream.
        CHECK(stream.origin == StreamOrigin::Heuristic);
        CHECK(stream.codec == "PCMU");
        CHECK(stream.counts.lost == 0);
    }
}

TEST_CASE("the magic numbers of pcap and pcapng are recognised, others not") {
    // Neither writer is given a frame: the file header alone must be enough for recognition.
    const PcapWriter pcap(Link::Ethernet);
    const PcapWriter pcapng(Link::Ethernet, true);
    CHECK(dtmf::capture::LooksLikeCapture(pcap.Data().data(), pcap.Data().size()));
    CHECK(dtmf::capture::LooksLikeCapture(pcapng.Data().data(), pcapng.Data().size()));
    const unsigned char wav[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
    CHECK_FALSE(dtmf::capture::LooksLikeCapture(wav, sizeof wav));
    // Three bytes are fewer than the four of a magic number, so even a real pcap header is refused
    // at this length.
    CHECK_FALSE(dtmf::capture::LooksLikeCapture(pcap.Data().data(), 3));
}

TEST_CASE("a capture cut short keeps the streams read up to the cut") {
    PcapWriter writer = OneCall(Link::Ethernet, false);
    Bytes data = writer.Data();
    // The audio ends with a 100 ms pause after the last key, so the damaged packet costs silence
    // and "159" can still be expected in full.
    data.resize(data.size() - 100);  // into the last packet
    const auto result = dtmf::capture::DecodeCaptureBytes(data.data(), data.size(), {});
    CHECK(result.error.find("capture cut short") != std::string::npos);
    REQUIRE(result.streams.size() == 1);
    CHECK(InbandKeys(result.streams.front()) == "159");
}

TEST_CASE("captures that cannot be read say why") {
    SUBCASE("a link layer that is not read") {
        Bytes data = PcapWriter(Link::Ethernet).Data();
        // A pcap file header holds its link type in the four bytes from offset 20. Changing the
        // low byte turns Ethernet's 1 into 105.
        data[20] = 105;  // IEEE 802.11
        const auto result = dtmf::capture::DecodeCaptureBytes(data.data(), data.size(), {});
        CHECK(result.error.find("link layer (IEEE802_11) is not read") != std::string::npos);
        CHECK(result.streams.empty());
    }
    SUBCASE("bytes that are no capture") {
        // Only the presence of an error is checked for this input, not its wording.
        const unsigned char text[] = "not a capture at all, only text";
        const auto result = dtmf::capture::DecodeCaptureBytes(text, sizeof text, {});
        CHECK_FALSE(result.error.empty());
    }
    SUBCASE("a file that does not exist") {
        // This goes through the call that takes a path, since the failure is in opening the file;
        // the message must name that path.
        const auto result = dtmf::capture::DecodeCapture("no-such-capture.pcap", {});
        CHECK(result.error.find("no-such-capture.pcap") != std::string::npos);
    }
}

TEST_CASE("frames that are cut short, fragments and other traffic are counted and passed by") {
    PcapWriter writer = OneCall(Link::Ethernet, false);
    // An IPv4 fragment (more fragments set), a frame cut inside its IP header, and ARP.
    Bytes fragment = {0x02, 0, 0, 0, 0, 2, 0x02, 0, 0, 0, 0, 1, 0x08, 0x00};
    Bytes ip = PcapWriter::IpPacket(Caller(), Ivr(), Bytes(40, 0x80));
    // Byte 6 of an IPv4 header holds the flags and the top bits of the fragment offset. 0x20 sets
    // "more fragments" and leaves the offset at 0, so this is a first fragment. It is set before
    // the Ethernet header goes in front, while index 6 still counts from the IP header.
    ip[6] = 0x20;
    fragment.insert(fragment.end(), ip.begin(), ip.end());
    writer.Frame(1001.0, fragment);
    // After 14 bytes of Ethernet header only two bytes of IP follow, while 0x45 announces a header
    // of five 32-bit words, 20 bytes.
    writer.Frame(1001.1, Bytes{0x02, 0, 0, 0, 0, 2, 0x02, 0, 0, 0, 0, 1, 0x08, 0x00, 0x45, 0});
    writer.Frame(1001.2, Bytes{0x02, 0, 0, 0, 0, 2, 0x02, 0, 0, 0, 0, 1, 0x08, 0x06, 0, 1, 8, 0});
    const auto result = Read(writer);
    CHECK(result.error.empty());
    // Exactly one of each: the ARP frame must add to neither count, and none of the call's own
    // packets may either.
    CHECK(result.counts.fragments == 1);
    CHECK(result.counts.truncated == 1);
    REQUIRE(result.streams.size() == 1);
    CHECK(InbandKeys(result.streams.front()) == "159");
}

TEST_CASE("streams beyond those that may be open at once are counted and passed by") {
    PcapWriter writer;
    // The three streams share addresses and ports and differ only in SSRC, so the reader has to
    // tell them apart by it. They are written one after another, which lets 1 and 2 take the two
    // places before 3 appears.
    for (std::uint32_t ssrc = 1; ssrc <= 3; ++ssrc) {
        StreamPlan plan;
        plan.ssrc = ssrc;
        std::vector<RtpOut> packets = AudioPackets(plan, KeyAudio("1", 8000));
        Number(plan, packets);
        WritePackets(writer, packets, plan.ssrc, Caller(), Ivr());
    }
    dtmf::capture::CaptureSettings settings;
    settings.maxOpenStreams = 2;
    const auto result = Read(writer, settings);
    REQUIRE(result.streams.size() == 2);
    // The check asks for more than zero, so it does not depend on how many packets the third
    // stream is cut into.
    CHECK(result.counts.refused > 0);
    CHECK(InbandKeys(result.streams[0]) == "1");
}

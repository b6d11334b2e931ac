// RTP streams for test captures: audio encoded into 20 ms packets, telephone-event presses as
// senders send them, numbered in the order they leave, and the SIP message that offers them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pcap_writer.h"

namespace capture_test {

enum class Codec { Pcmu, Pcma, Gsm, G722, G729, Opus, Amr };

// The rate the codec's encoder takes samples at (and its decoder gives them).
std::int32_t CodecRate(Codec codec);
// The codec's RTP clock and SDP name.
std::int32_t CodecClock(Codec codec);
std::string CodecName(Codec codec);

struct RtpOut {
    double seconds = 0.0;  // sent at
    std::uint8_t payloadType = 0;
    bool marker = false;
    std::uint32_t timestamp = 0;
    std::uint16_t sequence = 0;
    Bytes payload;
};

struct StreamPlan {
    Codec codec = Codec::Pcmu;
    std::uint8_t payloadType = 0;
    std::uint8_t eventPayloadType = 101;
    std::uint32_t ssrc = 0x11223344;
    std::uint16_t firstSequence = 1000;
    std::uint32_t firstTimestamp = 160000;
    double startSeconds = 1000.0;  // the first packet's audio begins here
};

struct EventPlan {
    char key = '1';
    double startSeconds = 0.0;  // from the stream's start
    double durationSeconds = 0.1;
    std::int32_t volume = 10;
    std::int32_t endCopies = 3;
};

// The audio (at CodecRate) in packets of 20 ms; each is sent as its last sample is taken.
std::vector<RtpOut> AudioPackets(const StreamPlan& plan, const std::vector<std::int16_t>& samples);
// One press as events: a packet every 50 ms from its start (the first with the marker), then
// the end packet `endCopies` times.
void AddEventPackets(const StreamPlan& plan, const EventPlan& press, std::vector<RtpOut>& packets);
// Puts the packets in the order they were sent and numbers them from the plan's first sequence.
void Number(const StreamPlan& plan, std::vector<RtpOut>& packets);
Bytes RtpBytes(const RtpOut& packet, std::uint32_t ssrc);
void WritePackets(PcapWriter& writer, const std::vector<RtpOut>& packets, std::uint32_t ssrc,
                  const Address& from, const Address& to);

// A SIP INVITE (or 200 OK with `response`) whose SDP offers audio at `media` with the payload
// types given as "PT NAME/RATE" rtpmaps, and an fmtp line's value ("97 octet-align=1").
Bytes SipWithSdp(const Address& media, const std::vector<std::string>& rtpmaps, bool response = false,
                 const std::string& fmtp = "");

}  // namespace capture_test

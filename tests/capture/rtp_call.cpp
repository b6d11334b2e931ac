/*
 * Makes RTP streams out of samples and key presses, using real encoders, and the SIP messages that
 * describe them. AudioPackets cuts and encodes the audio, AddEventPackets appends telephone events
 * to the same list, and Number then sorts the list and gives out the sequence numbers. Number
 * therefore has to run after the last packet is added and before RtpBytes or WritePackets turns
 * packets into datagrams. One StreamPlan must serve all the steps, because it holds the start
 * time, first timestamp and codec clock that audio and events have in common.
 */
#include "rtp_call.h"

// bcg729's headers declare C functions without saying so to C++.
extern "C" {
#include <bcg729/encoder.h>
}
#include <gsm.h>
#include <opencore-amrnb/interf_enc.h>
#include <opus/opus.h>
#include <spandsp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "codecs/g711.h"

namespace capture_test {
namespace {

// 20 ms is 160 samples at 8000 Hz, which is one frame of GSM or AMR and two of G.729, and 320
// samples at 16000 Hz, a length that Opus accepts.
constexpr double kPacketSeconds = 0.02;
constexpr double kEventSpacing = 0.05;

// state must be the encoder that AudioPackets made for this same codec, since it is cast without a
// check; for µ-law and A-law it is null and not touched. The encoders remember earlier frames, so
// frames have to come in order.
Bytes Encode(Codec codec, const std::int16_t* frame, std::size_t count, void* state) {
    Bytes out;
    switch (codec) {
        case Codec::Pcmu:
            for (std::size_t i = 0; i < count; ++i) out.push_back(dtmf::capture::LinearToUlaw(frame[i]));
            break;
        case Codec::Pcma:
            for (std::size_t i = 0; i < count; ++i) out.push_back(dtmf::capture::LinearToAlaw(frame[i]));
            break;
        case Codec::Gsm: {
            // A full-rate GSM frame is always 33 bytes for 160 samples. The samples are copied
            // because gsm_encode takes a pointer it could write through.
            out.resize(33);
            std::vector<gsm_signal> copy(frame, frame + count);
            gsm_encode(static_cast<gsm>(state), copy.data(), out.data());
            break;
        }
        case Codec::G722: {
            // At 64 kbit/s two samples make one byte, so 320 samples give 160.
            out.resize(count / 2);
            const int made = g722_encode(static_cast<g722_encode_state_t*>(state), out.data(), frame,
                                         static_cast<int>(count));
            out.resize(static_cast<std::size_t>(made));
            break;
        }
        case Codec::G729:
            // G.729 works on frames of 80 samples, up to 10 bytes each, so a packet of 160 samples
            // carries two frames one after the other. Only the length that the encoder reports is
            // kept.
            for (std::size_t part = 0; part < count; part += 80) {
                std::uint8_t bits[10] = {};
                std::uint8_t length = 0;
                bcg729Encoder(static_cast<bcg729EncoderChannelContextStruct*>(state), frame + part, bits,
                              &length);
                out.insert(out.end(), bits, bits + length);
            }
            break;
        case Codec::Opus: {
            // More room than needed: 20 ms at 32 kbit/s comes to about 80 bytes. The encoder
            // returns the number of bytes used, or a negative error code.
            out.resize(400);
            const int made = opus_encode(static_cast<OpusEncoder*>(state), frame, static_cast<int>(count),
                                         out.data(), static_cast<opus_int32>(out.size()));
            if (made < 0) throw std::runtime_error("opus_encode failed");
            out.resize(static_cast<std::size_t>(made));
            break;
        }
        case Codec::Amr: {
            // Storage format out of the encoder; the RTP octet-aligned payload is a CMR byte
            // and the table of contents entry before the same speech bytes.
            unsigned char stored[64] = {};
            // A 12.2 kbit/s frame is 32 bytes in storage form, its header byte included, so the
            // payload comes to 1 + 1 + 31 = 33. The mask clears the top bit, which would announce
            // another frame, and the two padding bits.
            const int made = Encoder_Interface_Encode(state, MR122, frame, stored, 0);
            out.push_back(0xF0);                                         // no mode request
            out.push_back(static_cast<std::uint8_t>(stored[0] & 0x7C));  // F=0, FT, Q
            out.insert(out.end(), stored + 1, stored + made);
            break;
        }
    }
    return out;
}

}  // namespace

// The sample rate and the RTP clock are separate things. G.722 is sampled at 16000 Hz but its RTP
// clock is 8000, and Opus counts at 48000 whatever its input rate. A packet of 320 samples thus
// moves the timestamp on by 160 for G.722 and by 960 for Opus.
std::int32_t CodecRate(Codec codec) { return codec == Codec::G722 || codec == Codec::Opus ? 16000 : 8000; }
std::int32_t CodecClock(Codec codec) { return codec == Codec::Opus ? 48000 : 8000; }

std::string CodecName(Codec codec) {
    switch (codec) {
        case Codec::Pcmu:
            return "PCMU";
        case Codec::Pcma:
            return "PCMA";
        case Codec::Gsm:
            return "GSM";
        case Codec::G722:
            return "G722";
        case Codec::G729:
            return "G729";
        case Codec::Opus:
            return "opus";
        case Codec::Amr:
            return "AMR";
    }
    return "PCMU";
}

std::vector<RtpOut> AudioPackets(const StreamPlan& plan, const std::vector<std::int16_t>& samples) {
    const std::int32_t rate = CodecRate(plan.codec);
    const auto perPacket = static_cast<std::size_t>(rate * kPacketSeconds);
    const auto ticksPerPacket = static_cast<std::uint32_t>(CodecClock(plan.codec) * kPacketSeconds);
    // One encoder lives through the whole stream. A shared_ptr<void> keeps the deleter given with
    // the pointer, so each codec's state is released by its own library's function.
    std::shared_ptr<void> state;
    switch (plan.codec) {
        case Codec::Gsm:
            state.reset(gsm_create(), [](void* s) { gsm_destroy(static_cast<gsm>(s)); });
            break;
        case Codec::G722:
            state.reset(g722_encode_init(nullptr, 64000, 0),
                        [](void* s) { g722_encode_free(static_cast<g722_encode_state_t*>(s)); });
            break;
        case Codec::G729:
            state.reset(initBcg729EncoderChannel(0), [](void* s) {
                closeBcg729EncoderChannel(static_cast<bcg729EncoderChannelContextStruct*>(s));
            });
            break;
        case Codec::Opus: {
            int error = 0;
            state.reset(opus_encoder_create(rate, 1, OPUS_APPLICATION_VOIP, &error),
                        [](void* s) { opus_encoder_destroy(static_cast<OpusEncoder*>(s)); });
            opus_encoder_ctl(static_cast<OpusEncoder*>(state.get()), OPUS_SET_BITRATE(32000));
            break;
        }
        case Codec::Amr:
            state.reset(Encoder_Interface_init(0), [](void* s) { Encoder_Interface_exit(s); });
            break;
        default:
            break;
    }
    std::vector<RtpOut> packets;
    std::vector<std::int16_t> frame(perPacket);
    // The last packet is filled up with silence: 8100 samples at 8000 Hz make 51 packets, the last
    // with 100 samples and 60 zeros. No samples give no packets.
    for (std::size_t start = 0, k = 0; start < samples.size(); start += perPacket, ++k) {
        // Clears what the previous packet left, which a short last piece would not overwrite.
        std::fill(frame.begin(), frame.end(), 0);
        std::copy(samples.begin() + static_cast<std::ptrdiff_t>(start),
                  samples.begin() + static_cast<std::ptrdiff_t>(std::min(samples.size(), start + perPacket)),
                  frame.begin());
        RtpOut packet;
        // A packet goes out once its audio is complete, 20 ms after its first sample, whereas the
        // timestamp names that first sample. The fifth packet of an 8000 Hz stream leaves at 0.1 s
        // with a timestamp 640 past the first.
        packet.seconds = plan.startSeconds + static_cast<double>(k + 1) * kPacketSeconds;
        packet.payloadType = plan.payloadType;
        packet.marker = k == 0;
        packet.timestamp = plan.firstTimestamp + static_cast<std::uint32_t>(k) * ticksPerPacket;
        packet.payload = Encode(plan.codec, frame.data(), frame.size(), state.get());
        packets.push_back(packet);
    }
    return packets;
}

void AddEventPackets(const StreamPlan& plan, const EventPlan& press, std::vector<RtpOut>& packets) {
    // A key's place in this string is its event code in RFC 4733: '*' is 10, '#' is 11 and 'A' is
    // 12. The order must not change, and press.key has to be one of these characters.
    static const std::string keys = "0123456789*#ABCD";
    const auto event = static_cast<std::uint8_t>(keys.find(press.key));
    const double clock = CodecClock(plan.codec);
    // All packets of one press carry the timestamp of its start, by which a receiver knows them as
    // one event. A press at 0.1 s is 800 ticks in at a clock of 8000 and 4800 for Opus.
    const auto start =
        plan.firstTimestamp + static_cast<std::uint32_t>(std::lround(press.startSeconds * clock));
    const auto add = [&](double offset, bool end, bool marker) {
        // The duration so far, capped at the length of the press. The field has 16 bits, so a
        // press can last up to about 8.19 s at a clock of 8000 and 1.36 s at 48000.
        const auto duration =
            static_cast<std::uint32_t>(std::lround(std::min(offset, press.durationSeconds) * clock));
        RtpOut packet;
        packet.seconds = plan.startSeconds + press.startSeconds + offset;
        packet.payloadType = plan.eventPayloadType;
        packet.marker = marker;
        packet.timestamp = start;
        // The second byte holds the end flag and six bits of volume: volume 10 on an end packet
        // gives 0x8A. A duration of 800 is 0x0320 and goes out as 03 20.
        packet.payload = {event, static_cast<std::uint8_t>((end ? 0x80 : 0) | (press.volume & 0x3F)),
                          static_cast<std::uint8_t>(duration >> 8), static_cast<std::uint8_t>(duration)};
        packets.push_back(packet);
    };
    bool first = true;
    // The small margin keeps rounding from adding an update at the very end of the press. A press
    // of 0.1 s gets updates at 0 and 0.05 s, the first with duration 0 and the marker set.
    for (double offset = 0.0; offset < press.durationSeconds - 1e-9; offset += kEventSpacing) {
        add(offset, false, first);
        first = false;
    }
    // The copies are alike in time and content, so the end still arrives when one of them is lost;
    // Number gives each its own sequence number.
    for (int copy = 0; copy < press.endCopies; ++copy) add(press.durationSeconds, true, false);
}

void Number(const StreamPlan& plan, std::vector<RtpOut>& packets) {
    // Stable, so packets of equal time, such as the copies of an event's end, keep the order they
    // were added in. The sequence number wraps from 65535 to 0, as RTP's does.
    std::stable_sort(packets.begin(), packets.end(),
                     [](const RtpOut& a, const RtpOut& b) { return a.seconds < b.seconds; });
    for (std::size_t i = 0; i < packets.size(); ++i)
        packets[i].sequence = static_cast<std::uint16_t>(plan.firstSequence + i);
}

Bytes RtpBytes(const RtpOut& packet, std::uint32_t ssrc) {
    // 0x80 is version 2 with no padding, extension or contributing sources, so the header is
    // always 12 bytes. The payload type must stay below 128, or it would run into the marker bit:
    // type 101 with the marker is 0xE5.
    Bytes out = {0x80, static_cast<std::uint8_t>((packet.marker ? 0x80 : 0) | packet.payloadType),
                 static_cast<std::uint8_t>(packet.sequence >> 8), static_cast<std::uint8_t>(packet.sequence)};
    for (const std::uint32_t word : {packet.timestamp, ssrc}) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(word >> shift));
    }
    out.insert(out.end(), packet.payload.begin(), packet.payload.end());
    return out;
}

void WritePackets(PcapWriter& writer, const std::vector<RtpOut>& packets, std::uint32_t ssrc,
                  const Address& from, const Address& to) {
    for (const RtpOut& packet : packets) writer.Udp(packet.seconds, from, to, RtpBytes(packet, ssrc));
}

Bytes SipWithSdp(const Address& media, const std::vector<std::string>& rtpmaps, bool response,
                 const std::string& fmtp) {
    const bool v6 = media.ip.find(':') != std::string::npos;
    std::string types;
    std::string attributes;
    // The word before the space is the payload type, so "0 PCMU/8000" and "101
    // telephone-event/8000" put " 0 101" on the media line and give one rtpmap line each.
    for (const std::string& map : rtpmaps) {
        types += " " + map.substr(0, map.find(' '));
        attributes += "a=rtpmap:" + map + "\r\n";
    }
    if (!fmtp.empty()) attributes += "a=fmtp:" + fmtp + "\r\n";
    // The body is built before the head because Content-Length has to state its size. The address
    // and port in it are those of the media and need not match where the message itself is sent.
    const std::string sdp = "v=0\r\no=- 1 1 IN " + std::string(v6 ? "IP6 " : "IP4 ") + media.ip +
                            "\r\ns=call\r\nc=IN " + (v6 ? "IP6 " : "IP4 ") + media.ip +
                            "\r\nt=0 0\r\nm=audio " + std::to_string(media.port) + " RTP/AVP" + types +
                            "\r\n" + attributes + "a=sendrecv\r\n";
    const std::string head = response ? "SIP/2.0 200 OK\r\n" : "INVITE sip:ivr@example.net SIP/2.0\r\n";
    const std::string message = head +
                                "Call-ID: test-call\r\nCSeq: 1 INVITE\r\nContent-Type: application/sdp\r\n" +
                                "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
    return Bytes(message.begin(), message.end());
}

}  // namespace capture_test

// Which UDP datagrams are RTP: those to or from an address and port an SDP body in the capture
// announced, those on a port the user named, and otherwise flows whose packets read as RTP two
// in a row (one source, sequence numbers a step or a few apart).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "capture/capture_decoder.h"
#include "rtp_header.h"
#include "sdp_offer.h"
#include "udp_datagram.h"

namespace dtmf::capture {

struct FoundRtp {
    StreamOrigin origin = StreamOrigin::Heuristic;
    std::map<std::int32_t, PayloadFormat> payloadTypes;
};

// A packet the finder held back until its flow proved to be RTP, to be played first.
struct EarlierPacket {
    double seconds = 0.0;
    std::int64_t packet = 0;  // its place in the capture, counted from 0
    std::size_t datagramInFrame = 0;
    std::vector<unsigned char> bytes;
};

class StreamFinder {
public:
    explicit StreamFinder(const CaptureSettings& settings) : m_settings(settings) {}

    void Learn(const std::vector<MediaOffer>& offers);
    // Whether the datagram (its RTP header read into `header`) is RTP of a stream; an earlier
    // packet of the flow that the heuristic held comes back in `earlier`.
    // `packet` and `datagramInFrame`: the datagram's place, kept with a packet held back.
    std::optional<FoundRtp> Find(double seconds, const UdpDatagram& datagram, const RtpHeader& header,
                                 std::int64_t packet, std::size_t datagramInFrame,
                                 std::optional<EarlierPacket>& earlier);

private:
    using Place = std::pair<IpAddress, std::uint16_t>;
    using Flow = std::tuple<IpAddress, std::uint16_t, IpAddress, std::uint16_t, std::uint32_t>;
    struct Candidate {
        std::uint16_t sequence = 0;
        std::uint8_t payloadType = 0;
        EarlierPacket packet;
    };

    std::map<std::int32_t, PayloadFormat> Formats(const std::map<std::int32_t, PayloadFormat>* offered) const;
    bool OnUserPort(const UdpDatagram& datagram) const;

    const CaptureSettings& m_settings;
    std::map<Place, std::map<std::int32_t, PayloadFormat>> m_offers;
    std::map<Flow, Candidate> m_candidates;
};

}  // namespace dtmf::capture

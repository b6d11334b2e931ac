#include "stream_finder.h"

namespace dtmf::capture {
namespace {

// Flows that read as RTP once and wait for a second packet; beyond this many (a capture of
// random UDP) they are forgotten and start again.
constexpr std::size_t kCandidatesKept = 4096;
// The heuristic's second packet may come this many sequence numbers after the first.
constexpr std::uint16_t kLargestFirstStep = 4;

bool Heard(std::uint8_t payloadType, const CaptureSettings& settings) {
    PayloadFormat format;
    return StaticPayloadFormat(payloadType, format) || payloadType >= 96 ||
           settings.payloadTypes.count(payloadType) != 0;
}

}  // namespace

void StreamFinder::Learn(const std::vector<MediaOffer>& offers) {
    for (const MediaOffer& offer : offers) m_offers[Place{offer.address, offer.port}] = offer.payloadTypes;
}

std::map<std::int32_t, PayloadFormat> StreamFinder::Formats(
    const std::map<std::int32_t, PayloadFormat>* offered) const {
    std::map<std::int32_t, PayloadFormat> formats =
        offered != nullptr ? *offered : std::map<std::int32_t, PayloadFormat>{};
    for (const auto& [type, format] : m_settings.payloadTypes) formats.emplace(type, format);
    for (std::int32_t type = 0; type < 96; ++type) {
        PayloadFormat format;
        if (StaticPayloadFormat(type, format)) formats.emplace(type, format);
    }
    return formats;
}

bool StreamFinder::OnUserPort(const UdpDatagram& datagram) const {
    for (const PortRange& range : m_settings.rtpPorts) {
        if ((datagram.sourcePort >= range.first && datagram.sourcePort <= range.last) ||
            (datagram.destinationPort >= range.first && datagram.destinationPort <= range.last)) {
            return true;
        }
    }
    return false;
}

std::optional<FoundRtp> StreamFinder::Find(double seconds, const UdpDatagram& datagram,
                                           const RtpHeader& header, std::int64_t packet,
                                           std::size_t datagramInFrame,
                                           std::optional<EarlierPacket>& earlier) {
    // The receiver announces where it listens; with symmetric RTP it sends from there too.
    auto offered = m_offers.find(Place{datagram.destination, datagram.destinationPort});
    if (offered == m_offers.end()) offered = m_offers.find(Place{datagram.source, datagram.sourcePort});
    if (offered != m_offers.end()) return FoundRtp{StreamOrigin::Sdp, Formats(&offered->second)};
    if (OnUserPort(datagram)) return FoundRtp{StreamOrigin::Port, Formats(nullptr)};
    if (!Heard(header.payloadType, m_settings) || header.payloadSize == 0) return std::nullopt;

    const Flow flow{datagram.source, datagram.sourcePort, datagram.destination, datagram.destinationPort,
                    header.ssrc};
    const auto candidate = m_candidates.find(flow);
    if (candidate != m_candidates.end()) {
        const auto step = static_cast<std::uint16_t>(header.sequence - candidate->second.sequence);
        if (step >= 1 && step <= kLargestFirstStep && header.payloadType == candidate->second.payloadType) {
            earlier = std::move(candidate->second.packet);
            m_candidates.erase(candidate);
            return FoundRtp{StreamOrigin::Heuristic, Formats(nullptr)};
        }
    }
    if (m_candidates.size() >= kCandidatesKept) m_candidates.clear();
    Candidate& held = m_candidates[flow];
    held.sequence = header.sequence;
    held.payloadType = header.payloadType;
    held.packet.seconds = seconds;
    held.packet.packet = packet;
    held.packet.datagramInFrame = datagramInFrame;
    held.packet.bytes.assign(datagram.payload, datagram.payload + datagram.size);
    return std::nullopt;
}

}  // namespace dtmf::capture

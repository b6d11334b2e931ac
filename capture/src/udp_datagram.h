// A UDP datagram taken out of a captured frame: link layer, IPv4 or IPv6, UDP.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>

namespace dtmf::capture {

struct IpAddress {
    std::uint8_t family = 4;               // 4 or 6
    std::array<std::uint8_t, 16> bytes{};  // IPv4 in the first four

    bool operator<(const IpAddress& other) const {
        return std::tie(family, bytes) < std::tie(other.family, other.bytes);
    }
    bool operator==(const IpAddress& other) const { return family == other.family && bytes == other.bytes; }
    std::string Text() const;
    // From the text of an SDP connection line; false when it is no address.
    static bool FromText(const std::string& text, IpAddress& address);
};

struct UdpDatagram {
    IpAddress source;
    IpAddress destination;
    std::uint16_t sourcePort = 0;
    std::uint16_t destinationPort = 0;
    const unsigned char* payload = nullptr;
    std::size_t size = 0;
};

enum class FrameKind {
    Udp,        // `datagram` is filled in
    Other,      // not UDP over IP: passed by
    Fragment,   // an IP fragment: not reassembled (RTP is sent in whole datagrams)
    Truncated,  // the frame ends before the headers or the payload they announce
};

// Whether libpcap's link type is one read here: Ethernet (with VLAN tags), Linux cooked
// capture v1 and v2, raw IP, and BSD loopback.
bool LinkTypeRead(int linkType) noexcept;

FrameKind ReadFrame(int linkType, const unsigned char* data, std::size_t size,
                    UdpDatagram& datagram) noexcept;

}  // namespace dtmf::capture

#include "udp_datagram.h"

#include <arpa/inet.h>
#include <pcap/dlt.h>

#include <cstring>

namespace dtmf::capture {
namespace {

constexpr std::uint16_t kEtherIpv4 = 0x0800;
constexpr std::uint16_t kEtherIpv6 = 0x86DD;
constexpr std::uint16_t kEtherVlan = 0x8100;
constexpr std::uint16_t kEtherQinQ = 0x88A8;
constexpr std::uint8_t kProtocolUdp = 17;

std::uint16_t Be16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// An EtherType's packet at `offset`, or Other.
FrameKind FromEtherType(std::uint16_t type, const unsigned char* data, std::size_t size, std::size_t offset,
                        const unsigned char*& ip, std::size_t& ipSize) {
    if (type != kEtherIpv4 && type != kEtherIpv6) return FrameKind::Other;
    if (offset > size) return FrameKind::Truncated;
    ip = data + offset;
    ipSize = size - offset;
    return FrameKind::Udp;
}

// The IP packet a frame carries.
FrameKind LinkPayload(int linkType, const unsigned char* data, std::size_t size, const unsigned char*& ip,
                      std::size_t& ipSize) {
    switch (linkType) {
        case DLT_EN10MB: {
            if (size < 14) return FrameKind::Truncated;
            std::size_t offset = 12;
            std::uint16_t type = Be16(data + offset);
            // 802.1Q and 802.1ad tags, stacked.
            while (type == kEtherVlan || type == kEtherQinQ) {
                offset += 4;
                if (offset + 2 > size) return FrameKind::Truncated;
                type = Be16(data + offset);
            }
            return FromEtherType(type, data, size, offset + 2, ip, ipSize);
        }
        case DLT_LINUX_SLL:
            if (size < 16) return FrameKind::Truncated;
            return FromEtherType(Be16(data + 14), data, size, 16, ip, ipSize);
        case DLT_LINUX_SLL2:
            if (size < 20) return FrameKind::Truncated;
            return FromEtherType(Be16(data), data, size, 20, ip, ipSize);
        case DLT_NULL:
        case DLT_LOOP: {
            // The address family in four bytes, host order for NULL and network order for LOOP;
            // the IP version in the packet itself tells the two families apart.
            if (size < 4) return FrameKind::Truncated;
            ip = data + 4;
            ipSize = size - 4;
            return FrameKind::Udp;
        }
        case DLT_RAW:
        case DLT_IPV4:
        case DLT_IPV6:
            ip = data;
            ipSize = size;
            return FrameKind::Udp;
        default:
            return FrameKind::Other;
    }
}

FrameKind ReadUdp(const unsigned char* udp, std::size_t size, UdpDatagram& datagram) {
    if (size < 8) return FrameKind::Truncated;
    datagram.sourcePort = Be16(udp);
    datagram.destinationPort = Be16(udp + 2);
    const std::size_t length = Be16(udp + 4);
    if (length < 8) return FrameKind::Other;
    if (length > size) return FrameKind::Truncated;
    datagram.payload = udp + 8;
    datagram.size = length - 8;
    return FrameKind::Udp;
}

FrameKind ReadIpv4(const unsigned char* ip, std::size_t size, UdpDatagram& datagram) {
    if (size < 20) return FrameKind::Truncated;
    const std::size_t headerBytes = static_cast<std::size_t>(ip[0] & 0x0F) * 4;
    const std::size_t total = Be16(ip + 2);
    if (headerBytes < 20 || total < headerBytes) return FrameKind::Other;
    if (total > size) return FrameKind::Truncated;
    const std::uint16_t fragment = Be16(ip + 6);
    if ((fragment & 0x3FFF) != 0) return FrameKind::Fragment;  // more fragments, or an offset
    if (ip[9] != kProtocolUdp) return FrameKind::Other;
    datagram.source = IpAddress{};
    datagram.destination = IpAddress{};
    std::memcpy(datagram.source.bytes.data(), ip + 12, 4);
    std::memcpy(datagram.destination.bytes.data(), ip + 16, 4);
    return ReadUdp(ip + headerBytes, total - headerBytes, datagram);
}

FrameKind ReadIpv6(const unsigned char* ip, std::size_t size, UdpDatagram& datagram) {
    if (size < 40) return FrameKind::Truncated;
    const std::size_t total = 40 + static_cast<std::size_t>(Be16(ip + 4));
    if (total > size) return FrameKind::Truncated;
    std::uint8_t next = ip[6];
    std::size_t offset = 40;
    // Extension headers before the transport: hop-by-hop, routing, destination options; a
    // fragment header that holds the whole datagram (offset 0, no more) is passed over.
    for (;;) {
        if (next == kProtocolUdp) break;
        if (next != 0 && next != 43 && next != 44 && next != 60) return FrameKind::Other;
        if (offset + 8 > total) return FrameKind::Truncated;
        if (next == 44) {
            if ((Be16(ip + offset + 2) & 0xFFF9) != 0) return FrameKind::Fragment;
            next = ip[offset];
            offset += 8;
            continue;
        }
        const std::size_t length = (static_cast<std::size_t>(ip[offset + 1]) + 1) * 8;
        next = ip[offset];
        offset += length;
        if (offset > total) return FrameKind::Truncated;
    }
    datagram.source = IpAddress{};
    datagram.destination = IpAddress{};
    datagram.source.family = 6;
    datagram.destination.family = 6;
    std::memcpy(datagram.source.bytes.data(), ip + 8, 16);
    std::memcpy(datagram.destination.bytes.data(), ip + 24, 16);
    return ReadUdp(ip + offset, total - offset, datagram);
}

}  // namespace

std::string IpAddress::Text() const {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(family == 6 ? AF_INET6 : AF_INET, bytes.data(), text, sizeof text);
    return text;
}

bool IpAddress::FromText(const std::string& text, IpAddress& address) {
    address = IpAddress{};
    if (inet_pton(AF_INET, text.c_str(), address.bytes.data()) == 1) return true;
    address.family = 6;
    return inet_pton(AF_INET6, text.c_str(), address.bytes.data()) == 1;
}

bool LinkTypeRead(int linkType) noexcept {
    switch (linkType) {
        case DLT_EN10MB:
        case DLT_LINUX_SLL:
        case DLT_LINUX_SLL2:
        case DLT_NULL:
        case DLT_LOOP:
        case DLT_RAW:
        case DLT_IPV4:
        case DLT_IPV6:
            return true;
        default:
            return false;
    }
}

FrameKind ReadFrame(int linkType, const unsigned char* data, std::size_t size,
                    UdpDatagram& datagram) noexcept {
    const unsigned char* ip = nullptr;
    std::size_t ipSize = 0;
    const FrameKind link = LinkPayload(linkType, data, size, ip, ipSize);
    if (link != FrameKind::Udp) return link;
    if (ipSize < 1) return FrameKind::Truncated;
    switch (ip[0] >> 4) {
        case 4:
            return ReadIpv4(ip, ipSize, datagram);
        case 6:
            return ReadIpv6(ip, ipSize, datagram);
        default:
            return FrameKind::Other;
    }
}

}  // namespace dtmf::capture

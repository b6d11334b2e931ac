// Captures the tests make themselves: UDP datagrams over IPv4 or IPv6 in the link layers the
// reader takes, written as pcap or pcapng, in memory or to a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace capture_test {

using Bytes = std::vector<std::uint8_t>;

enum class Link { Ethernet, EthernetVlan, LinuxCooked, LinuxCooked2, RawIp, Loopback };

struct Address {
    std::string ip;  // IPv4 or IPv6 text
    std::uint16_t port = 0;
};

class PcapWriter {
public:
    explicit PcapWriter(Link link = Link::Ethernet, bool pcapng = false);

    // A UDP datagram sent at `seconds` (since the epoch).
    void Udp(double seconds, const Address& from, const Address& to, const Bytes& payload);
    // A frame as it is, for the cases no datagram makes.
    void Frame(double seconds, const Bytes& frame);
    const Bytes& Data() const { return m_data; }
    void Save(const std::string& path) const;

    // The IP packet of a datagram (IPv4 or IPv6, as the addresses are), for hand-made frames.
    static Bytes IpPacket(const Address& from, const Address& to, const Bytes& payload);

private:
    Bytes Framed(const Bytes& ip) const;

    Link m_link;
    bool m_pcapng;
    Bytes m_data;
};

}  // namespace capture_test

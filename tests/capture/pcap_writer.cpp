/*
 * Builds a capture as one growing run of bytes, to be read from memory or saved. The constructor
 * writes the file header, and each datagram is then wrapped in UDP and IP, given a link header and
 * appended as a record. The link and the format are fixed at construction because the header
 * states them once for all records. Fields of the capture format are little-endian and those of
 * the network headers big-endian, hence the two sets of helpers.
 */
#include "pcap_writer.h"

#include <arpa/inet.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace capture_test {
namespace {

void Le16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Le32(Bytes& out, std::uint32_t v) {
    Le16(out, v & 0xFFFF);
    Le16(out, v >> 16);
}
void Be16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

bool IsIpv6(const std::string& ip) { return ip.find(':') != std::string::npos; }

// The buffer is sized by family first, since inet_pton writes 4 or 16 bytes without knowing how
// much room there is. Text that is not an address throws.
Bytes AddressBytes(const std::string& ip) {
    Bytes bytes(IsIpv6(ip) ? 16 : 4);
    if (inet_pton(IsIpv6(ip) ? AF_INET6 : AF_INET, ip.c_str(), bytes.data()) != 1)
        throw std::runtime_error("bad test address " + ip);
    return bytes;
}

// Link types as pcap numbers them. A VLAN tag sits inside the Ethernet frame, so both Ethernet
// cases share type 1.
std::uint32_t LinkTypeNumber(Link link) {
    switch (link) {
        case Link::Ethernet:
        case Link::EthernetVlan:
            return 1;
        case Link::LinuxCooked:
            return 113;
        case Link::LinuxCooked2:
            return 276;
        case Link::RawIp:
            return 101;
        case Link::Loopback:
            return 0;
    }
    return 1;
}

}  // namespace

PcapWriter::PcapWriter(Link link, bool pcapng) : m_link(link), m_pcapng(pcapng) {
    if (!pcapng) {
        // The classic header is 24 bytes: the magic number for microsecond times, version 2.4, two
        // zero fields, the longest record and the link type.
        Le32(m_data, 0xA1B2C3D4);
        Le16(m_data, 2);
        Le16(m_data, 4);
        Le32(m_data, 0);
        Le32(m_data, 0);
        Le32(m_data, 65535);
        Le32(m_data, LinkTypeNumber(link));
        return;
    }
    // A section header block, then one interface.
    Le32(m_data, 0x0A0D0D0A);
    Le32(m_data, 28);
    Le32(m_data, 0x1A2B3C4D);
    Le16(m_data, 1);
    Le16(m_data, 0);
    // All 64 bits set means the section's length is not given, so blocks can be appended without
    // coming back to correct it.
    Le32(m_data, 0xFFFFFFFF);
    Le32(m_data, 0xFFFFFFFF);
    Le32(m_data, 28);
    // The interface block carries no options, which leaves its timestamps at the default unit of
    // microseconds; Frame counts in that unit.
    Le32(m_data, 1);
    Le32(m_data, 20);
    Le16(m_data, LinkTypeNumber(link));
    Le16(m_data, 0);
    Le32(m_data, 65535);
    Le32(m_data, 20);
}

// The family is taken from the sender alone, so both addresses must be of the same one. With a
// payload of 172 bytes the UDP length is 180 and the IPv4 total length 200; the IPv6 length field
// leaves out its own header and stays at 180.
Bytes PcapWriter::IpPacket(const Address& from, const Address& to, const Bytes& payload) {
    Bytes udp;
    Be16(udp, from.port);
    Be16(udp, to.port);
    Be16(udp, static_cast<std::uint32_t>(8 + payload.size()));
    Be16(udp, 0);  // no checksum
    udp.insert(udp.end(), payload.begin(), payload.end());
    const Bytes source = AddressBytes(from.ip);
    const Bytes destination = AddressBytes(to.ip);
    Bytes ip;
    if (IsIpv6(from.ip)) {
        Be16(ip, 0x6000);
        Be16(ip, 0);
        Be16(ip, static_cast<std::uint32_t>(udp.size()));
        ip.push_back(17);
        ip.push_back(64);
    } else {
        ip.push_back(0x45);
        ip.push_back(0);
        Be16(ip, static_cast<std::uint32_t>(20 + udp.size()));
        Be16(ip, 0);
        Be16(ip, 0x4000);  // don't fragment
        ip.push_back(64);
        ip.push_back(17);
        Be16(ip, 0);
    }
    ip.insert(ip.end(), source.begin(), source.end());
    ip.insert(ip.end(), destination.begin(), destination.end());
    ip.insert(ip.end(), udp.begin(), udp.end());
    return ip;
}

Bytes PcapWriter::Framed(const Bytes& ip) const {
    // The IP version is the top half of the first byte, 0x45 giving 4 and 0x60 giving 6, so the
    // packet must not be empty.
    const bool v6 = (ip[0] >> 4) == 6;
    const std::uint32_t etherType = v6 ? 0x86DD : 0x0800;
    Bytes frame;
    switch (m_link) {
        case Link::Ethernet:
        case Link::EthernetVlan:
            frame = {0x02, 0, 0, 0, 0, 2, 0x02, 0, 0, 0, 0, 1};
            // The tag goes between the addresses and the EtherType, making the header 18 bytes
            // instead of 14; 42 is the VLAN's number.
            if (m_link == Link::EthernetVlan) {
                Be16(frame, 0x8100);
                Be16(frame, 42);
            }
            Be16(frame, etherType);
            break;
        case Link::LinuxCooked:
            Be16(frame, 0);  // sent to us
            Be16(frame, 1);  // Ethernet
            Be16(frame, 6);
            // The sender's address field is 8 bytes wide whatever the address length says, so the
            // 6 bytes are followed by two zeros.
            frame.insert(frame.end(), {0x02, 0, 0, 0, 0, 1, 0, 0});
            Be16(frame, etherType);
            break;
        case Link::LinuxCooked2:
            Be16(frame, etherType);
            Be16(frame, 0);
            frame.insert(frame.end(), {0, 0, 0, 2});  // interface index
            Be16(frame, 1);
            frame.push_back(0);
            frame.push_back(6);
            frame.insert(frame.end(), {0x02, 0, 0, 0, 0, 1, 0, 0});
            break;
        case Link::RawIp:
            break;
        case Link::Loopback:
            Le32(frame, v6 ? 30 : 2);  // the address family, in the writer's order
            break;
    }
    frame.insert(frame.end(), ip.begin(), ip.end());
    return frame;
}

void PcapWriter::Udp(double seconds, const Address& from, const Address& to, const Bytes& payload) {
    Frame(seconds, Framed(IpPacket(from, to, payload)));
}

void PcapWriter::Frame(double seconds, const Bytes& frame) {
    const auto whole = static_cast<std::uint32_t>(std::floor(seconds));
    // Rounded because the fraction of a time such as 1000.02 can fall a hair under its decimal
    // value, and cutting it off would give 19999 instead of 20000.
    const auto micro = static_cast<std::uint32_t>(std::llround((seconds - whole) * 1e6));
    const auto size = static_cast<std::uint32_t>(frame.size());
    if (!m_pcapng) {
        Le32(m_data, whole);
        Le32(m_data, micro);
        Le32(m_data, size);
        Le32(m_data, size);
        m_data.insert(m_data.end(), frame.begin(), frame.end());
        return;
    }
    // Blocks are filled up to a multiple of four: a frame of 214 bytes takes 216, which makes the
    // block 248 long. The size fields keep 214, so a reader can tell the filling from the frame.
    const std::uint32_t padded = (size + 3) / 4 * 4;
    const std::uint64_t stamp = static_cast<std::uint64_t>(whole) * 1000000 + micro;
    Le32(m_data, 6);
    Le32(m_data, 32 + padded);
    Le32(m_data, 0);
    Le32(m_data, static_cast<std::uint32_t>(stamp >> 32));
    Le32(m_data, static_cast<std::uint32_t>(stamp));
    Le32(m_data, size);
    Le32(m_data, size);
    m_data.insert(m_data.end(), frame.begin(), frame.end());
    m_data.insert(m_data.end(), padded - size, 0);
    // The block's length stands at both ends so that a reader can also walk backwards; the two
    // must be equal.
    Le32(m_data, 32 + padded);
}

void PcapWriter::Save(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(m_data.data()), static_cast<std::streamsize>(m_data.size()));
    // A stream that did not open fails the write too, so this one test covers both.
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace capture_test

/*
 * Reads captures through libpcap from a path or from memory. Either way of opening fills m_handle,
 * which the other methods use without a check, so a successful open must come first.
 */
#include "pcap_reader.h"

#include <cstdio>

namespace dtmf::capture {

bool PcapReader::Open(const std::string& path, std::string& error) {
    char message[PCAP_ERRBUF_SIZE] = {};
    m_handle.reset(
        pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_MICRO, message));
    if (!m_handle) error = message;
    return m_handle != nullptr;
}

bool PcapReader::OpenBytes(const unsigned char* data, std::size_t size, std::string& error) {
    // libpcap reads from a stream; a memory stream over the bytes is closed with the handle.
    std::FILE* stream = size == 0 ? nullptr : fmemopen(const_cast<unsigned char*>(data), size, "rb");
    // An empty buffer and a failed fmemopen both end here with the same message.
    if (stream == nullptr) {
        error = "empty capture";
        return false;
    }
    char message[PCAP_ERRBUF_SIZE] = {};
    m_handle.reset(pcap_fopen_offline_with_tstamp_precision(stream, PCAP_TSTAMP_PRECISION_MICRO, message));
    if (!m_handle) {
        // libpcap takes over the stream only when it opens; after a failure it is still ours to
        // close.
        std::fclose(stream);
        error = message;
    }
    return m_handle != nullptr;
}

int PcapReader::LinkType() const { return pcap_datalink(m_handle.get()); }

std::string PcapReader::LinkTypeName() const {
    const char* name = pcap_datalink_val_to_name(LinkType());
    return name != nullptr ? name : "link type " + std::to_string(LinkType());
}

PcapReader::Step PcapReader::Next(CapturedPacket& packet, std::string& error) {
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    const int got = pcap_next_ex(m_handle.get(), &header, &data);
    // For a saved file this code means the end, not a fault.
    if (got == PCAP_ERROR_BREAK) return Step::End;
    if (got != 1) {
        error = pcap_geterr(m_handle.get());
        return Step::Error;
    }
    // Both ways of opening ask for microsecond stamps, so tv_usec scales by 1e-6 even for a
    // nanosecond capture.
    packet.seconds = static_cast<double>(header->ts.tv_sec) + static_cast<double>(header->ts.tv_usec) * 1e-6;
    packet.data = data;
    // caplen is what data really holds; len can be larger when the capture cut the packet short.
    packet.size = header->caplen;
    packet.original = header->len;
    return Step::Packet;
}

}  // namespace dtmf::capture

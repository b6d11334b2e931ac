// The packets of a pcap or pcapng capture, one at a time, through libpcap.
#pragma once

#include <pcap/pcap.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace dtmf::capture {

struct CapturedPacket {
    double seconds = 0.0;  // the packet's capture time, seconds since the epoch
    const unsigned char* data = nullptr;
    std::size_t size = 0;      // bytes captured
    std::size_t original = 0;  // bytes on the wire
};

class PcapReader {
public:
    enum class Step { Packet, End, Error };

    // False with `error` set when the file cannot be read as a capture.
    bool Open(const std::string& path, std::string& error);
    // The capture held in memory; the bytes must outlive the reader.
    bool OpenBytes(const unsigned char* data, std::size_t size, std::string& error);

    int LinkType() const;
    std::string LinkTypeName() const;
    // The next packet (valid until the next call), the end, or an error in `error`.
    Step Next(CapturedPacket& packet, std::string& error);

private:
    struct Closer {
        void operator()(pcap_t* handle) const { pcap_close(handle); }
    };
    std::unique_ptr<pcap_t, Closer> m_handle;
};

}  // namespace dtmf::capture

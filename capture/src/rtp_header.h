// The fixed RTP header and where the payload lies behind it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dtmf::capture {

struct RtpHeader {
    bool marker = false;
    std::uint8_t payloadType = 0;
    std::uint16_t sequence = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t ssrc = 0;
    std::size_t payloadOffset = 0;
    std::size_t payloadSize = 0;
};

// False where the bytes are no RTP packet: not version 2, an RTCP packet type, or lengths (CSRC
// list, header extension, padding) that do not fit the datagram.
bool ReadRtpHeader(const unsigned char* data, std::size_t size, RtpHeader& header) noexcept;

}  // namespace dtmf::capture

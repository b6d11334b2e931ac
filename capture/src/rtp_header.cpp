#include "rtp_header.h"

namespace dtmf::capture {

bool ReadRtpHeader(const unsigned char* data, std::size_t size, RtpHeader& header) noexcept {
    if (size < 12 || (data[0] >> 6) != 2) return false;
    header.marker = (data[1] & 0x80) != 0;
    header.payloadType = data[1] & 0x7F;
    // RTCP's sender and receiver reports, source descriptions, BYE and APP (200..204) read as
    // payload types 72..76 with the marker set.
    if (header.payloadType >= 72 && header.payloadType <= 76) return false;
    header.sequence = static_cast<std::uint16_t>(data[2] << 8 | data[3]);
    header.timestamp = static_cast<std::uint32_t>(data[4]) << 24 | static_cast<std::uint32_t>(data[5]) << 16 |
                       static_cast<std::uint32_t>(data[6]) << 8 | data[7];
    header.ssrc = static_cast<std::uint32_t>(data[8]) << 24 | static_cast<std::uint32_t>(data[9]) << 16 |
                  static_cast<std::uint32_t>(data[10]) << 8 | data[11];
    std::size_t offset = 12 + static_cast<std::size_t>(data[0] & 0x0F) * 4;
    if (offset > size) return false;
    if ((data[0] & 0x10) != 0) {
        if (offset + 4 > size) return false;
        offset += 4 + (static_cast<std::size_t>(data[offset + 2]) << 8 | data[offset + 3]) * 4;
        if (offset > size) return false;
    }
    std::size_t end = size;
    if ((data[0] & 0x20) != 0) {
        const std::size_t padding = data[size - 1];
        if (padding == 0 || offset + padding > size) return false;
        end -= padding;
    }
    header.payloadOffset = offset;
    header.payloadSize = end - offset;
    return true;
}

}  // namespace dtmf::capture

// The audio media that SIP messages' SDP bodies announce: where a stream will arrive, and what
// its payload types mean.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "capture/capture_decoder.h"
#include "udp_datagram.h"

namespace dtmf::capture {

struct MediaOffer {
    IpAddress address;
    std::uint16_t port = 0;
    std::map<std::int32_t, PayloadFormat> payloadTypes;  // from rtpmap lines and the static table
};

// Whether a UDP payload starts as a SIP request or response does.
bool LooksLikeSip(const unsigned char* data, std::size_t size) noexcept;

// The audio media lines of the SDP body of a SIP message; none where there is no body.
std::vector<MediaOffer> ReadSdpOffers(const unsigned char* data, std::size_t size);

// The static payload types' formats (PCMU, GSM, PCMA, G722, CN, G729); false for others.
bool StaticPayloadFormat(std::int32_t type, PayloadFormat& format) noexcept;

}  // namespace dtmf::capture

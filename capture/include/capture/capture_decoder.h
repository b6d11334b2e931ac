// Keys in packet captures: every RTP stream of a pcap or pcapng file, its audio decoded and
// heard by the key detector, its telephone-event packets read, and the two compared.
//
// The capture is read once, front to back: each stream is decoded as its packets come, through
// a small window that puts them back in sequence order, and a stream idle for a while is
// finished and its decoder freed. Memory grows with the streams open at one time and with the
// presses found, not with the length of the capture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "capture/capture_result.h"
#include "dtmf/key_detector.h"

namespace dtmf::capture {

// A payload type's format, as an SDP rtpmap line gives it: "PCMU/8000", "opus/48000/2".
struct PayloadFormat {
    std::string name;
    std::int32_t clockRate = 8000;
    std::int32_t channels = 1;
    std::string parameters;  // the fmtp line's, as given ("octet-align=1")
};

struct PortRange {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
};

struct CaptureSettings {
    // The detector's settings; the rate is each stream's own.
    DetectorSettings detector;
    // UDP to or from these ports is RTP from its first packet.
    std::vector<PortRange> rtpPorts;
    // Payload types the capture's SDP does not name (dynamic ones, mostly), by number.
    std::map<std::int32_t, PayloadFormat> payloadTypes;
    // Packets held to put a stream back in order; one later than that is lost.
    std::size_t reorderPackets = 32;
    // A stream with no packet for this long (capture seconds) is finished.
    double idleSeconds = 30.0;
    // Streams followed at one time (each holds a detector of about half a megabyte); packets of
    // further ones are counted and passed by, so that no capture decides the memory taken.
    std::size_t maxOpenStreams = 2000;
    // A gap in a stream's timestamps up to this long is silence; a longer one, or one backwards,
    // is a clock that jumped, and the audio goes on from the new time without a fill.
    double longestGapSeconds = 60.0;
    // A press in the audio and an event for one key that start farther apart disagree.
    double maxStartApartSeconds = 0.040;
};

// Whether the first bytes of a file are those of a pcap or pcapng capture.
bool LooksLikeCapture(const unsigned char* head, std::size_t size) noexcept;

// Reads the capture at `path`. Failures (a file that is not a capture, a link layer not read,
// a capture cut short) come back in `error`, with every stream read up to there.
CaptureResult DecodeCapture(const std::string& path, const CaptureSettings& settings);
// The same, from a capture in memory.
CaptureResult DecodeCaptureBytes(const unsigned char* data, std::size_t size,
                                 const CaptureSettings& settings);

// Parses "PT=NAME/RATE[/CHANNELS]" (as --rtp-payload takes it); false with `error` set.
bool ParsePayloadType(const std::string& text, std::int32_t& type, PayloadFormat& format, std::string& error);
// Parses "PORT" or "FIRST-LAST"; false with `error` set.
bool ParsePortRange(const std::string& text, PortRange& range, std::string& error);

}  // namespace dtmf::capture

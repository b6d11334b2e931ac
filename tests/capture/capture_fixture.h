// What the capture tests share: key audio, a call written into a capture, and the capture read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture_decoder.h"
#include "pcap_writer.h"
#include "rtp_call.h"

namespace capture_test {

// Keys of 100 ms with pauses of 100 ms after a lead-in, at `rate`, at -10 dBFS per tone.
std::vector<std::int16_t> KeyAudio(const std::string& keys, std::int32_t rate, double toneMs = 100.0,
                                   double pauseMs = 100.0);

// The caller's and the IVR's media addresses, IPv4 or IPv6.
Address Caller(bool v6 = false);
Address Ivr(bool v6 = false);

dtmf::capture::CaptureResult Read(const PcapWriter& writer, const dtmf::capture::CaptureSettings& settings =
                                                                dtmf::capture::CaptureSettings{});

// The keys heard in a stream's audio, and those its events carry, as strings.
std::string InbandKeys(const dtmf::capture::StreamResult& stream);
std::string EventKeys(const dtmf::capture::StreamResult& stream);

// The keys the detector finds in the samples themselves, as a recording of them gives them:
// key and start and end seconds from the first sample.
struct PlainPress {
    char key;
    double start;
    double end;
};
// The samples as G.711 µ-law carries them.
std::vector<std::int16_t> ThroughUlaw(std::vector<std::int16_t> samples);

std::vector<PlainPress> DetectorPresses(const std::vector<std::int16_t>& samples, std::int32_t rate);

}  // namespace capture_test

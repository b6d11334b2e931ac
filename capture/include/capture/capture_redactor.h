// Keys taken out of a packet capture: the tones in the G.711 payloads of each RTP stream
// replaced by the codec's silence, and its telephone-event packets blanked or dropped; every
// other packet, and the file's own blocks, byte for byte as they were.
//
// Streams of other codecs are not re-encoded. Where such a stream holds keys the detector hears
// (at decoding's settings), the capture is refused whole and nothing is written: a copy that
// still carried them would be worse than none. Where it holds none, it is left as it is and
// named in its stream's note.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture_decoder.h"

namespace dtmf::capture {

enum class EventRedaction {
    Blank,  // the packet stays, its event codes become 255, which names no key or tone
    Drop,   // the packet is left out of the copy
};

struct CaptureRedactionSettings {
    CaptureSettings capture;  // how streams are found; its detector is decoding's, for the refusal
    EventRedaction events = EventRedaction::Blank;
    double marginSeconds = -1.0;  // around each press; negative: the redactor's default
};

struct StreamRedaction {
    std::int32_t index = 0;
    Endpoint source;
    Endpoint destination;
    std::uint32_t ssrc = 0;
    std::string codec;
    std::int64_t spans = 0;         // stretches of audio replaced
    double seconds = 0.0;           // their length
    std::int64_t audioPackets = 0;  // packets whose payload changed
    std::int64_t eventPackets = 0;  // telephone-event packets blanked or dropped
    std::string note;               // why the stream was left as it is, or empty
    bool keysLeft = false;          // left as it is, and the detector hears keys in it
};

struct CaptureRedaction {
    std::string error;  // empty: the copy was written
    std::vector<StreamRedaction> streams;
    std::int64_t packets = 0;         // in the capture
    std::int64_t packetsChanged = 0;  // in the copy, changed
    std::int64_t packetsDropped = 0;
};

// Reads the capture at `input` and writes the copy to `output` (a new file; on failure it is
// removed). The two must not be the same file.
CaptureRedaction RedactCapture(const std::string& input, const std::string& output,
                               const CaptureRedactionSettings& settings);

}  // namespace dtmf::capture

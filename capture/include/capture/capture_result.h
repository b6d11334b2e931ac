// What a packet capture holds of keys: its RTP streams, each with the presses heard in its audio,
// the telephone-event presses it carried, and where the two disagree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dtmf::capture {

// One end of a stream: an IPv4 or IPv6 address as text, and a UDP port.
struct Endpoint {
    std::string address;
    std::uint16_t port = 0;
};

// How a stream was told from other UDP traffic.
enum class StreamOrigin {
    Sdp,        // an SDP offer or answer in the capture named its address and port
    Port,       // a port given by the user
    Heuristic,  // packets that read as RTP, two in a row of one source
};

// A press heard in a stream's audio. Times are capture seconds: from the capture's first packet,
// along the stream's own RTP clock from the arrival of its first packet.
struct InbandKey {
    char key = '?';
    double start = 0.0;
    double end = 0.0;
    float rowLevelDb = 0.0f;
    float columnLevelDb = 0.0f;
    float confidence = 0.0f;
};

// A telephone-event press: the packets that share one event timestamp.
struct EventPress {
    char key = '?';               // '0'-'9', '*', '#', 'A'-'D'; '?' for events that are not keys
    std::int32_t event = 0;       // the event code
    double start = 0.0;           // capture seconds of the event timestamp
    double duration = 0.0;        // seconds: the largest duration field, on the stream's clock
    std::int32_t volume = 0;      // power level, dBm0 below 0 (0..63)
    bool ended = false;           // a packet with the end bit was seen
    std::int32_t endPackets = 0;  // packets with the end bit, retransmissions included
    std::int32_t packets = 0;     // every packet of the press
};

enum class Mismatch {
    EventWithoutTones,  // an event press with no press in the audio at that time
    TonesWithoutEvent,  // a press in the audio of a stream that carries or was offered events, none at that
                        // time
    DifferentDigit,     // the two overlap but name different keys
    StartApart,         // the two name one key but start more than the allowed time apart
};

struct Disagreement {
    Mismatch kind = Mismatch::EventWithoutTones;
    char toneKey = 0;   // 0 where no press in the audio takes part
    char eventKey = 0;  // 0 where no event takes part
    double toneStart = 0.0;
    double eventStart = 0.0;
};

struct StreamCounts {
    std::int64_t packets = 0;       // RTP packets of the stream, duplicates included
    std::int64_t lost = 0;          // sequence numbers never seen
    std::int64_t duplicates = 0;    // packets seen twice, dropped
    std::int64_t late = 0;          // packets that came after their place was given up as lost, dropped
    std::int64_t undecodable = 0;   // audio packets the codec refused; their time is silence
    std::int64_t clockJumps = 0;    // timestamps that moved back, or forward by more than a minute
    std::int64_t otherPayload = 0;  // packets of payload types the stream could not use
    double silenceSeconds = 0.0;    // audio time filled with silence: lost packets and gaps
};

struct StreamResult {
    std::int32_t index = 0;  // 1-based, in the order the streams' first packets came
    Endpoint source;
    Endpoint destination;
    std::uint32_t ssrc = 0;
    StreamOrigin origin = StreamOrigin::Heuristic;
    std::string codec;      // the audio's payload format ("PCMU", "G722", ...); empty with no audio
    std::int32_t rate = 0;  // the audio's sample rate as decoded, Hz; 0 with no audio
    std::int32_t eventPayloadType = -1;  // -1: no telephone-event payload known
    double firstSeconds = 0.0;           // capture seconds of the first and last packet
    double lastSeconds = 0.0;
    double audioSeconds = 0.0;  // audio decoded, silence included
    StreamCounts counts;
    std::string note;  // why the audio could not be heard (a codec not decoded), or empty
    std::vector<InbandKey> keys;
    std::vector<EventPress> events;
    std::vector<Disagreement> disagreements;
};

struct CaptureCounts {
    std::int64_t packets = 0;
    std::int64_t udp = 0;
    std::int64_t fragments = 0;  // IP fragments, not reassembled
    std::int64_t truncated = 0;  // packets cut short by the capture's snap length
    std::int64_t sip = 0;        // SIP messages with an SDP body that were read
    std::int64_t refused = 0;    // RTP packets of streams not followed: too many were open
};

struct CaptureResult {
    std::string error;     // empty: the whole capture was read
    std::string linkType;  // the capture's link layer, by libpcap's name
    double seconds = 0.0;  // from the first packet to the last
    CaptureCounts counts;
    std::vector<StreamResult> streams;  // by index
};

// Names for reports.
const char* OriginName(StreamOrigin origin) noexcept;
const char* MismatchName(Mismatch kind) noexcept;

}  // namespace dtmf::capture

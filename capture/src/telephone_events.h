// Telephone-event presses from their packets: every packet of a press carries the press's start
// as its timestamp and the duration so far; the last ones carry the end bit, sent three times
// as a rule, which counts once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dtmf::capture {

struct EventTicks {
    std::int64_t start = 0;  // the event timestamp, extended past wrap-around
    std::int32_t event = 0;
    std::int32_t volume = 0;
    std::int64_t duration = 0;  // clock ticks, the largest seen
    bool ended = false;
    std::int32_t endPackets = 0;
    std::int32_t packets = 0;
};

// Whether a payload reads as a telephone-event one: four bytes (or a few events of four), a key's
// event code, the reserved bit clear. Used to recognise a dynamic payload type no SDP named.
bool LooksLikeTelephoneEvent(const unsigned char* payload, std::size_t size) noexcept;

class TelephoneEvents {
public:
    // One packet, in sequence order; false for a payload too short to be an event.
    bool Add(std::int64_t timestamp, const unsigned char* payload, std::size_t size);
    const std::vector<EventTicks>& Presses() const { return m_presses; }

private:
    std::vector<EventTicks> m_presses;
};

// '0'-'9', '*', '#', 'A'-'D' for events 0..15, '?' for the others.
char EventKey(std::int32_t event) noexcept;

}  // namespace dtmf::capture

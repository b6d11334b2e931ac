#include "telephone_events.h"

#include <algorithm>

namespace dtmf::capture {

char EventKey(std::int32_t event) noexcept {
    static const char keys[] = "0123456789*#ABCD";
    return event >= 0 && event < 16 ? keys[event] : '?';
}

bool LooksLikeTelephoneEvent(const unsigned char* payload, std::size_t size) noexcept {
    if (size == 0 || size % 4 != 0 || size > 16) return false;
    for (std::size_t i = 0; i < size; i += 4) {
        if (payload[i] > 15 || (payload[i + 1] & 0x40) != 0) return false;
    }
    return true;
}

bool TelephoneEvents::Add(std::int64_t timestamp, const unsigned char* payload, std::size_t size) {
    if (size < 4) return false;
    // A packet may carry earlier events of the same stretch before its own; the last block is
    // the event this timestamp stands for.
    const unsigned char* block = payload + (size / 4 - 1) * 4;
    const std::int32_t event = block[0];
    const bool end = (block[1] & 0x80) != 0;
    const std::int32_t volume = block[1] & 0x3F;
    const std::int64_t duration = block[2] << 8 | block[3];
    // Retransmitted packets of a press a later one already followed are still that press's.
    EventTicks* press = nullptr;
    for (std::size_t back = 0; back < m_presses.size() && back < 4; ++back) {
        EventTicks& candidate = m_presses[m_presses.size() - 1 - back];
        if (candidate.start == timestamp && candidate.event == event) {
            press = &candidate;
            break;
        }
    }
    if (press == nullptr) {
        m_presses.push_back(EventTicks{timestamp, event, volume, 0, false, 0, 0});
        press = &m_presses.back();
    }
    ++press->packets;
    press->duration = std::max(press->duration, duration);
    press->volume = volume;
    if (end) {
        press->ended = true;
        ++press->endPackets;
    }
    return true;
}

}  // namespace dtmf::capture

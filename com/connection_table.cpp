#include "connection_table.h"

#include <limits>
#include <new>
#include <utility>

namespace dtmf::com {
namespace {
// Cookies are 32-bit and 0 is reserved, which bounds the slot count.
constexpr std::size_t kMaxSlots = std::numeric_limits<ConnectionTable::Cookie>::max() - 1;
}  // namespace

ConnectionTable::Cookie ConnectionTable::Add(ComPtr<IDispatch> sink) noexcept {
    for (std::size_t index = 0; index < m_slots.size(); ++index) {
        if (!m_slots[index]) {
            m_slots[index] = std::move(sink);
            return CookieOf(index);
        }
    }
    if (m_slots.size() >= kMaxSlots) {
        return kNoCookie;
    }
    try {
        m_slots.push_back(std::move(sink));
    } catch (const std::bad_alloc&) {
        return kNoCookie;
    }
    return CookieOf(m_slots.size() - 1);
}

bool ConnectionTable::Remove(Cookie cookie) noexcept {
    if (cookie == kNoCookie || cookie > m_slots.size() || !m_slots[cookie - 1]) {
        return false;
    }
    // The slot is empty before the sink hears its release, which may re-enter us.
    ComPtr<IDispatch> removed = std::move(m_slots[cookie - 1]);
    return true;
}

ComPtr<IDispatch> ConnectionTable::SinkAt(std::size_t index) const noexcept {
    if (index >= m_slots.size()) {
        return nullptr;
    }
    return m_slots[index];
}

void ConnectionTable::ReleaseAll() noexcept {
    for (std::size_t index = 0; index < m_slots.size(); ++index) {
        ComPtr<IDispatch> removed = std::move(m_slots[index]);
    }
    std::vector<ComPtr<IDispatch>>().swap(m_slots);
}

}  // namespace dtmf::com

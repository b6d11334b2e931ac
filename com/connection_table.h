// The slots of the event connection point. Each slot is empty or holds one
// reference to a connected sink's event interface. A connection takes the lowest
// empty slot, keeps it until it is removed, and is named by the cookie slot + 1;
// the table never shrinks, so cookies stay stable while the object lives.
#pragma once

#include <cstddef>
#include <vector>

#include <windows.h>
#include <oaidl.h>

#include "com_ptr.h"

namespace dtmf::com {

class ConnectionTable {
public:
    using Cookie = DWORD;
    static constexpr Cookie kNoCookie = 0;

    ConnectionTable() noexcept = default;
    ~ConnectionTable() { ReleaseAll(); }
    ConnectionTable(const ConnectionTable&) = delete;
    ConnectionTable& operator=(const ConnectionTable&) = delete;

    // Stores the sink and returns its cookie, or kNoCookie when the table cannot
    // grow; the sink's reference is then dropped.
    Cookie Add(ComPtr<IDispatch> sink) noexcept;
    // Empties the slot the cookie names; false if it names no connection.
    bool Remove(Cookie cookie) noexcept;

    std::size_t SlotCount() const noexcept { return m_slots.size(); }
    // The sink in a slot, with a reference of the caller's own; null for an empty
    // slot or an index outside the table.
    ComPtr<IDispatch> SinkAt(std::size_t index) const noexcept;
    static Cookie CookieOf(std::size_t index) noexcept { return static_cast<Cookie>(index + 1); }

    // Releases every sink once, in slot order, and frees the table.
    void ReleaseAll() noexcept;

private:
    std::vector<ComPtr<IDispatch>> m_slots;
};

}  // namespace dtmf::com

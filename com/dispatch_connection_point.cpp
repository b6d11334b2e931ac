/*
 * Implements the client's side of a connection point: sinks are checked and stored by Advise,
 * dropped by Unadvise and listed by EnumConnections. All three work on the one ConnectionTable
 * that FireToSinks walks when an event is fired. Identity and lifetime belong to the controlling
 * unknown.
 */
#include "dispatch_connection_point.h"

#include <vector>

#include <olectl.h>

#include "connection_enumerators.h"
#include "exception_result.h"
#include "interface_table.h"

namespace dtmf::com {
namespace {

const InterfaceEntry<DispatchConnectionPoint> kInterfaces[] = {
    {&IID_IConnectionPoint, &AsInterface<DispatchConnectionPoint, IConnectionPoint>},
};

}  // namespace

HRESULT DispatchConnectionPoint::QueryInterface(REFIID riid, void** ppv) noexcept {
    return QueryInterfaceFromTable(*this, kInterfaces, riid, ppv);
}

// There is no count here; a reference to the connection point keeps the whole owning object alive.
ULONG DispatchConnectionPoint::AddRef() noexcept { return m_controlling->AddRef(); }

ULONG DispatchConnectionPoint::Release() noexcept { return m_controlling->Release(); }

HRESULT DispatchConnectionPoint::GetConnectionInterface(IID* iid) noexcept {
    if (iid == nullptr) {
        return E_POINTER;
    }
    *iid = m_events;
    return S_OK;
}

HRESULT DispatchConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) noexcept {
    if (container == nullptr) {
        return E_POINTER;
    }
    // Goes through the controlling unknown, which also adds the reference the caller receives.
    return m_controlling->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(container));
}

HRESULT DispatchConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) noexcept {
    // Cleared before the sink is checked, so a refused call leaves no stale cookie behind.
    if (cookie != nullptr) {
        *cookie = ConnectionTable::kNoCookie;
    }
    if (sink == nullptr || cookie == nullptr) {
        return E_POINTER;
    }
    ComPtr<IDispatch> events;
    // Asks for the event interface itself, so what is stored can be invoked without another query
    // when an event fires.
    const HRESULT hr = sink->QueryInterface(m_events, events.put_void());
    if (hr == E_NOINTERFACE) {
        return CONNECT_E_CANNOTCONNECT;
    }
    if (FAILED(hr)) {
        return hr;
    }
    if (!events) {
        return CONNECT_E_CANNOTCONNECT;  // a sink that claims success but hands out nothing
    }
    // The table takes over the reference; if it cannot grow, the sink is released there.
    const ConnectionTable::Cookie added = m_connections.Add(std::move(events));
    if (added == ConnectionTable::kNoCookie) {
        return CONNECT_E_ADVISELIMIT;
    }
    *cookie = added;
    return S_OK;
}

HRESULT DispatchConnectionPoint::Unadvise(DWORD cookie) noexcept {
    return m_connections.Remove(cookie) ? S_OK : CONNECT_E_NOCONNECTION;
}

HRESULT DispatchConnectionPoint::EnumConnections(IEnumConnections** connections) noexcept {
    if (connections == nullptr) {
        return E_POINTER;
    }
    *connections = nullptr;
    // The snapshot holds its own reference to each sink, so a later Unadvise does not invalidate
    // the enumerator.
    std::vector<HeldConnection> snapshot;
    try {
        for (std::size_t index = 0; index < m_connections.SlotCount(); ++index) {
            if (ComPtr<IDispatch> sink = m_connections.SinkAt(index)) {
                // Empty slots are skipped but cookies still follow the slot: sinks in slots 0 and
                // 2 are listed with cookies 1 and 3.
                snapshot.push_back({ComPtr<IUnknown>(sink.get()), ConnectionTable::CookieOf(index)});
            }
        }
    } catch (...) {
        return ResultOfCurrentException();
    }
    return ConnectionEnumerator::Create(std::move(snapshot), 0, connections);
}

}  // namespace dtmf::com

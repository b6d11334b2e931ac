/*
 * Connects clients' event sinks and delivers each recognised code to them through late-bound
 * calls. Advise asks a sink for the event dispinterface, stores the answer in the connection table
 * and returns the cookie that Unadvise later takes. FireRecognize walks the table's slots and
 * invokes each connected sink, while EnumConnections copies the table into an enumerator of its
 * own. Identity and counting are split: QueryInterface answers from this object's own table, but
 * AddRef and Release go to the controlling unknown.
 */
#include "event_connection_point.h"

#include <vector>

#include <olectl.h>

#include "TolvanDTMFRecognizer2_h.h"
#include "connection_enumerators.h"
#include "exception_result.h"
#include "interface_table.h"
#include "unique_variant.h"

namespace dtmf::com {
namespace {

constexpr DISPID kRecognizeDispId = 1;
constexpr UINT kRecognizeArgumentCount = 1;

const InterfaceEntry<CProxy_IDTMFRecognizer2Events> kInterfaces[] = {
    {&IID_IConnectionPoint, &AsInterface<CProxy_IDTMFRecognizer2Events, IConnectionPoint>},
};

// A sink's handler may have changed the argument; every sink gets the code afresh.
void SetSymbolArgument(VARIANT& argument, SymbolCode code) noexcept {
    // A handler that put a string or an object here left something to free; a value still typed
    // VT_I2 owns nothing and is simply overwritten.
    if (argument.vt != VT_I2) {
        VariantClear(&argument);
    }
    argument.vt = VT_I2;
    argument.iVal = code;
}

}  // namespace

HRESULT CProxy_IDTMFRecognizer2Events::QueryInterface(REFIID riid, void** ppv) noexcept {
    return QueryInterfaceFromTable(*this, kInterfaces, riid, ppv);
}

ULONG CProxy_IDTMFRecognizer2Events::AddRef() noexcept { return m_controlling->AddRef(); }

ULONG CProxy_IDTMFRecognizer2Events::Release() noexcept { return m_controlling->Release(); }

HRESULT CProxy_IDTMFRecognizer2Events::GetConnectionInterface(IID* iid) noexcept {
    if (iid == nullptr) {
        return E_POINTER;
    }
    *iid = DIID__IDTMFRecognizer2Events;
    return S_OK;
}

HRESULT CProxy_IDTMFRecognizer2Events::GetConnectionPointContainer(
    IConnectionPointContainer** container) noexcept {
    if (container == nullptr) {
        return E_POINTER;
    }
    // Asking the controlling unknown sends the query to the outer object when aggregated, so the
    // container handed out belongs to the identity the client knows.
    return m_controlling->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(container));
}

HRESULT CProxy_IDTMFRecognizer2Events::Advise(IUnknown* sink, DWORD* cookie) noexcept {
    // Cleared before the checks, so each failure below leaves the caller with a cookie that names
    // no connection.
    if (cookie != nullptr) {
        *cookie = ConnectionTable::kNoCookie;
    }
    if (sink == nullptr || cookie == nullptr) {
        return E_POINTER;
    }
    ComPtr<IDispatch> events;
    const HRESULT hr = sink->QueryInterface(DIID__IDTMFRecognizer2Events, events.put_void());
    if (hr == E_NOINTERFACE) {
        return CONNECT_E_CANNOTCONNECT;
    }
    if (FAILED(hr)) {
        return hr;
    }
    if (!events) {
        return CONNECT_E_CANNOTCONNECT;  // a sink that claims success but hands out nothing
    }
    const ConnectionTable::Cookie added = m_connections.Add(std::move(events));
    if (added == ConnectionTable::kNoCookie) {
        return CONNECT_E_ADVISELIMIT;
    }
    *cookie = added;
    return S_OK;
}

HRESULT CProxy_IDTMFRecognizer2Events::Unadvise(DWORD cookie) noexcept {
    return m_connections.Remove(cookie) ? S_OK : CONNECT_E_NOCONNECTION;
}

HRESULT CProxy_IDTMFRecognizer2Events::EnumConnections(IEnumConnections** connections) noexcept {
    if (connections == nullptr) {
        return E_POINTER;
    }
    *connections = nullptr;
    std::vector<HeldConnection> snapshot;
    try {
        // Empty slots are left out but still count towards the cookies: with sinks in slots 0 and
        // 2, the enumerator gives cookies 1 and 3, the same ones Advise returned.
        for (std::size_t index = 0; index < m_connections.SlotCount(); ++index) {
            if (ComPtr<IDispatch> sink = m_connections.SinkAt(index)) {
                snapshot.push_back({ComPtr<IUnknown>(sink.get()), ConnectionTable::CookieOf(index)});
            }
        }
    } catch (...) {
        return ResultOfCurrentException();
    }
    return ConnectionEnumerator::Create(std::move(snapshot), 0, connections);
}

void CProxy_IDTMFRecognizer2Events::FireRecognize(SymbolCode code) noexcept {
    unique_variant argument;
    unique_variant result;
    const std::size_t slotCount = m_connections.SlotCount();
    for (std::size_t index = 0; index < slotCount; ++index) {
        // Our own reference: the sink may unadvise itself inside its handler.
        const ComPtr<IDispatch> sink = m_connections.SinkAt(index);
        if (!sink) {
            continue;
        }
        // Result, argument and parameter block are renewed for each sink, since a handler can
        // write to all three through the pointers it gets.
        result.reset();
        SetSymbolArgument(*argument.get(), code);
        DISPPARAMS parameters{argument.get(), nullptr, kRecognizeArgumentCount, 0};
        // A failing sink must not keep the event from the others, nor reach the client.
        sink->Invoke(kRecognizeDispId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters,
                     result.get(), nullptr, nullptr);
    }
}

}  // namespace dtmf::com

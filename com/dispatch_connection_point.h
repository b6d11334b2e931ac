// A connection point for an outgoing dispinterface, shared by every event source of the
// component. It is a part of its owning object: its references are the object's references,
// so a client holding only the connection point keeps the object alive. Sinks are held in a
// ConnectionTable; an owner's event class adds the typed Fire member that packs its arguments.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "connection_table.h"
#include "unique_variant.h"

namespace dtmf::com {

class DispatchConnectionPoint : public IConnectionPoint {
public:
    DispatchConnectionPoint(const DispatchConnectionPoint&) = delete;
    DispatchConnectionPoint& operator=(const DispatchConnectionPoint&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) noexcept override;
    HRESULT STDMETHODCALLTYPE
    GetConnectionPointContainer(IConnectionPointContainer** container) noexcept override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) noexcept override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) noexcept override;
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) noexcept override;

    // Drops every sink without calling it; the owner's teardown.
    void ReleaseAll() noexcept { m_connections.ReleaseAll(); }

protected:
    // controlling: the owning object's controlling unknown (the outer object's when
    // aggregated); it outlives this connection point. events: the dispinterface sinks
    // are asked for, a GUID with static storage.
    DispatchConnectionPoint(IUnknown* controlling, const IID& events) noexcept
        : m_controlling(controlling), m_events(events) {}
    ~DispatchConnectionPoint() = default;

    // Calls `member` on every connected sink, in slot order, with `count` arguments (in
    // Invoke's reverse order), and ignores whatever the sinks answer. `write(arguments)`
    // fills them afresh before each call, since a handler may change them; it returns false
    // when it cannot (memory ran out), and that sink is then passed over. Sinks may advise
    // and unadvise meanwhile: the slot count is read once, and each slot is read again just
    // before its call.
    template <typename Write>
    void FireToSinks(DISPID member, VARIANT* arguments, UINT count, const Write& write) noexcept {
        unique_variant result;
        const std::size_t slotCount = m_connections.SlotCount();
        for (std::size_t index = 0; index < slotCount; ++index) {
            // Our own reference: the sink may unadvise itself inside its handler.
            const ComPtr<IDispatch> sink = m_connections.SinkAt(index);
            if (!sink || !write(arguments)) {
                continue;
            }
            result.reset();
            DISPPARAMS parameters{arguments, nullptr, count, 0};
            // A failing sink must not keep the event from the others, nor reach the client.
            sink->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, result.get(),
                         nullptr, nullptr);
        }
    }

private:
    IUnknown* m_controlling;
    const IID& m_events;
    ConnectionTable m_connections;
};

}  // namespace dtmf::com

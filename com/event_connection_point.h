// The connection point for the outgoing _IDTMFRecognizer2Events dispinterface.
// It is a part of its recogniser object: its references are the object's
// references, so a client holding only the connection point keeps the object
// alive. Sinks are held in a ConnectionTable and called by FireRecognize.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "connection_table.h"
#include "dtmf/symbol.h"

namespace dtmf::com {

class CProxy_IDTMFRecognizer2Events final : public IConnectionPoint {
public:
    // controlling: the owning object's controlling unknown (the outer object's when
    // aggregated); it outlives this connection point.
    explicit CProxy_IDTMFRecognizer2Events(IUnknown* controlling) noexcept : m_controlling(controlling) {}
    ~CProxy_IDTMFRecognizer2Events() = default;
    CProxy_IDTMFRecognizer2Events(const CProxy_IDTMFRecognizer2Events&) = delete;
    CProxy_IDTMFRecognizer2Events& operator=(const CProxy_IDTMFRecognizer2Events&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) noexcept override;
    HRESULT STDMETHODCALLTYPE
    GetConnectionPointContainer(IConnectionPointContainer** container) noexcept override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) noexcept override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) noexcept override;
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) noexcept override;

    // Calls Recognize(code) on every connected sink, in slot order, and ignores
    // whatever the sinks answer. Sinks may advise and unadvise meanwhile: the slot
    // count is read once, and each slot is read again just before its call.
    void FireRecognize(SymbolCode code) noexcept;

    // Drops every sink without calling it; the owner's teardown.
    void ReleaseAll() noexcept { m_connections.ReleaseAll(); }

private:
    IUnknown* m_controlling;
    ConnectionTable m_connections;
};

}  // namespace dtmf::com

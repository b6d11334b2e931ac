// A test event sink: answers the event dispinterface (unless told not to), records
// every Invoke it receives and can run a handler that acts on the component from
// inside the delivery. Its count is observed, never used to delete it: the test
// owns the sink.
#pragma once

#include <functional>
#include <vector>

#include <windows.h>
#include <oaidl.h>

namespace dtmf::com::test {

struct SinkCall {
    DISPID member = DISPID_UNKNOWN;
    bool nullIid = false;
    LCID locale = 0;
    WORD flags = 0;
    UINT argumentCount = 0;
    UINT namedCount = 0;
    VARTYPE type = VT_EMPTY;
    SHORT value = 0;
    int phase = 0;  // what the test was doing when the call came (see RecordingSink::phase)
};

class RecordingSink final : public IDispatch {
public:
    RecordingSink() noexcept;
    ~RecordingSink();
    RecordingSink(const RecordingSink&) = delete;
    RecordingSink& operator=(const RecordingSink&) = delete;

    // The event dispinterface it answers (the recogniser's unless told otherwise).
    const IID* eventsIid;
    // How the sink answers a query for the event dispinterface: S_OK, or the
    // failure it reports (E_NOINTERFACE for a plain IDispatch object).
    HRESULT eventsQueryResult = S_OK;
    // What Invoke returns after recording.
    HRESULT invokeResult = S_OK;
    // Runs inside Invoke, after the call is recorded.
    std::function<void(DISPPARAMS& parameters)> handler;
    // Runs when the count drops to 0.
    std::function<void()> onFinalRelease;
    // When set, every recorded call carries the value it points to at that moment.
    const int* phase = nullptr;

    std::vector<SinkCall> calls;
    std::vector<SHORT> Codes() const;
    LONG References() const noexcept { return m_references; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++m_references); }
    ULONG STDMETHODCALLTYPE Release() noexcept override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) noexcept override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) noexcept override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID locale, WORD flags,
                                     DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                     UINT* argumentError) noexcept override;

private:
    LONG m_references = 0;
};

}  // namespace dtmf::com::test

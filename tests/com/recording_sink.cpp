/*
 * Stands in for an event client: the component queries it for the event interface, holds
 * references and delivers events through Invoke. Invoke turns each delivery into a SinkCall, so
 * tests can compare what arrived, in order, after the fact. The public fields set beforehand steer
 * the answers and can run test code from inside a delivery.
 */
#include "recording_sink.h"

#include <doctest.h>

#include "TolvanDTMFRecognizer2_h.h"

namespace dtmf::com::test {

RecordingSink::RecordingSink() noexcept : eventsIid(&DIID__IDTMFRecognizer2Events) {}

RecordingSink::~RecordingSink() {
    // A reference still held here would be released later into freed memory.
    CHECK_MESSAGE(m_references == 0, "a sink went while the component still held it");
}

// Yields one entry per recorded call; a call whose first argument was not VT_I2 shows up as 0.
std::vector<SHORT> RecordingSink::Codes() const {
    std::vector<SHORT> codes;
    for (const SinkCall& call : calls) {
        codes.push_back(call.value);
    }
    return codes;
}

HRESULT RecordingSink::QueryInterface(REFIID riid, void** ppv) noexcept {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    // The event interface is tested first, so a failure set in eventsQueryResult refuses it while
    // IUnknown and IDispatch still succeed.
    if (InlineIsEqualGUID(riid, *eventsIid)) {
        if (FAILED(eventsQueryResult)) {
            return eventsQueryResult;
        }
    } else if (!InlineIsEqualGUID(riid, IID_IUnknown) && !InlineIsEqualGUID(riid, IID_IDispatch)) {
        return E_NOINTERFACE;
    }
    AddRef();
    *ppv = static_cast<IDispatch*>(this);
    return S_OK;
}

ULONG RecordingSink::Release() noexcept {
    const LONG count = --m_references;
    // The sink outlives this point, so the callback may run again if the count climbs and returns
    // to 0.
    if (count == 0 && onFinalRelease) {
        onFinalRelease();
    }
    return static_cast<ULONG>(count);
}

HRESULT RecordingSink::GetTypeInfoCount(UINT* count) noexcept {
    if (count == nullptr) {
        return E_POINTER;
    }
    *count = 0;
    return S_OK;
}

HRESULT RecordingSink::GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) noexcept {
    if (typeInfo != nullptr) {
        *typeInfo = nullptr;
    }
    return E_NOTIMPL;
}

HRESULT RecordingSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept { return E_NOTIMPL; }

HRESULT RecordingSink::Invoke(DISPID member, REFIID riid, LCID locale, WORD flags, DISPPARAMS* parameters,
                              VARIANT* /*result*/, EXCEPINFO* /*exception*/,
                              UINT* /*argumentError*/) noexcept {
    SinkCall call;
    call.member = member;
    call.nullIid = InlineIsEqualGUID(riid, IID_NULL) != 0;
    call.locale = locale;
    call.flags = flags;
    if (parameters != nullptr) {
        call.argumentCount = parameters->cArgs;
        call.namedCount = parameters->cNamedArgs;
        if (parameters->cArgs > 0 && parameters->rgvarg != nullptr) {
            call.type = parameters->rgvarg[0].vt;
            if (call.type == VT_I2) {
                call.value = parameters->rgvarg[0].iVal;
            }
        }
    }
    call.phase = phase != nullptr ? *phase : 0;
    try {
        // Recording comes before the handler, so an event raised from inside the handler is listed
        // after the one that caused it.
        calls.push_back(call);
        if (handler && parameters != nullptr) {
            handler(*parameters);
        }
    } catch (...) {
        return E_UNEXPECTED;  // a sink must not throw into its caller either
    }
    return invokeResult;
}

}  // namespace dtmf::com::test

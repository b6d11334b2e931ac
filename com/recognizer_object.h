// The component object: the dual automation interface over one dtmf::Recognizer,
// with error-information support, the connection point container for its events
// and the safe-for-scripting options.
//
// Standalone, its IDTMFRecognizer2 pointer is its identity and it counts its own
// references. Aggregated, every interface it hands out sends QueryInterface, AddRef
// and Release to the outer object, and an AggregatedRecognizer is its inner unknown.
#pragma once

#include <windows.h>
#include <objsafe.h>
#include <ocidl.h>

#include "TolvanDTMFRecognizer2_h.h"
#include "dtmf/recognizer.h"
#include "event_connection_point.h"
#include "module_lock.h"
#include "reference_count.h"

namespace dtmf::com {

class CDTMFRecognizer2 final : public IDTMFRecognizer2,
                               public ISupportErrorInfo,
                               public IConnectionPointContainer,
                               public IObjectSafety {
public:
    // outer: the aggregating object, or null for a standalone object. Starts with
    // reference count 0. Throws std::bad_alloc when memory runs out.
    explicit CDTMFRecognizer2(IUnknown* outer);
    ~CDTMFRecognizer2();
    CDTMFRecognizer2(const CDTMFRecognizer2&) = delete;
    CDTMFRecognizer2& operator=(const CDTMFRecognizer2&) = delete;

    // The object's own identity and count, whoever controls it.
    HRESULT InternalQueryInterface(REFIID riid, void** ppv) noexcept;
    ULONG InternalAddRef() noexcept { return m_references.Increment(); }
    // Returns 0 when the caller must destroy the object.
    ULONG InternalRelease() noexcept { return m_references.Decrement(); }
    IUnknown* ControllingUnknown() const noexcept { return m_controlling; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) noexcept override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo) noexcept override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT nameCount, LCID locale,
                                            DISPID* dispIds) noexcept override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispId, REFIID riid, LCID locale, WORD flags,
                                     DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                     UINT* argumentError) noexcept override;

    // IDTMFRecognizer2
    HRESULT STDMETHODCALLTYPE SendArray(SAFEARRAY** InpArray) noexcept override;
    HRESULT STDMETHODCALLTYPE StartRecognize() noexcept override;
    HRESULT STDMETHODCALLTYPE StopRecognize() noexcept override;
    HRESULT STDMETHODCALLTYPE SetFormatArray(FrequencyConstants ArrayFrequency,
                                             ChannelsConstants ArrayChannels) noexcept override;
    HRESULT STDMETHODCALLTYPE get_ArrayChannels(ChannelsConstants* pVal) noexcept override;
    HRESULT STDMETHODCALLTYPE get_ArrayFrequency(FrequencyConstants* pVal) noexcept override;
    HRESULT STDMETHODCALLTYPE get_RecognitionThreshold(LONG* pVal) noexcept override;
    HRESULT STDMETHODCALLTYPE put_RecognitionThreshold(LONG newVal) noexcept override;
    HRESULT STDMETHODCALLTYPE get_Quality(LONG* pVal) noexcept override;
    HRESULT STDMETHODCALLTYPE put_Quality(LONG newVal) noexcept override;

    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) noexcept override;

    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) noexcept override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) noexcept override;

    // IObjectSafety
    HRESULT STDMETHODCALLTYPE GetInterfaceSafetyOptions(REFIID riid, DWORD* supported,
                                                        DWORD* enabled) noexcept override;
    HRESULT STDMETHODCALLTYPE SetInterfaceSafetyOptions(REFIID riid, DWORD mask,
                                                        DWORD enabled) noexcept override;

private:
    // Declared first so that it goes last: the library stays loaded until the
    // whole teardown has run.
    ModuleLockHolder m_moduleLock;
    ReferenceCount m_references;
    IUnknown* const m_outer;
    IUnknown* const m_controlling;
    DWORD m_dwSafetyOptions = 0;
    CProxy_IDTMFRecognizer2Events m_events;
    Recognizer m_recognizer;
};

}  // namespace dtmf::com

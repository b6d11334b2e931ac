// The key detector object: the dual automation interface IKeyDetector over one
// dtmf::KeyDetector in verified mode, with error-information support and the connection
// point container for its KeyPressed events. It is not aggregatable.
//
// A stream runs from the first SendArray to Finish; the format and the limits are fixed
// for a stream, so they change only between streams. Presses reach the sinks on the
// caller's thread, inside the SendArray that completes them or inside Finish, in stream
// order: a handler may call back into the object (SendArray, Finish, the settings, Advise,
// Unadvise), and the presses its calls complete are delivered after the ones already
// waiting, by the delivery that is running.
#pragma once

#include <cstddef>
#include <vector>

#include <windows.h>
#include <ocidl.h>

#include "TolvanDTMFRecognizer2_h.h"
#include "dtmf/key_detector.h"
#include "key_detector_settings.h"
#include "key_press_events.h"
#include "module_lock.h"
#include "reference_count.h"

namespace dtmf::com {

// A settings change while a stream is under way: the value of the SDK's
// E_ILLEGAL_METHOD_CALL, which mingw-w64's headers lack.
constexpr HRESULT kSettingsFixedDuringStream = static_cast<HRESULT>(0x8000000EUL);

class CKeyDetector final : public IKeyDetector, public ISupportErrorInfo, public IConnectionPointContainer {
public:
    // Starts with reference count 0 at 8000 Hz mono and the detector's default limits.
    // Throws std::bad_alloc when memory runs out.
    CKeyDetector();
    ~CKeyDetector();
    CKeyDetector(const CKeyDetector&) = delete;
    CKeyDetector& operator=(const CKeyDetector&) = delete;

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

    // IKeyDetector
    HRESULT STDMETHODCALLTYPE SetFormat(LONG Rate, LONG Channels) noexcept override;
    HRESULT STDMETHODCALLTYPE SendArray(SAFEARRAY** Samples) noexcept override;
    HRESULT STDMETHODCALLTYPE Finish() noexcept override;
    HRESULT STDMETHODCALLTYPE get_MaxGain(double* pVal) noexcept override;
    HRESULT STDMETHODCALLTYPE put_MaxGain(double newVal) noexcept override;
    HRESULT STDMETHODCALLTYPE get_MergeGap(double* pVal) noexcept override;
    HRESULT STDMETHODCALLTYPE put_MergeGap(double newVal) noexcept override;
    HRESULT STDMETHODCALLTYPE get_MinDuration(double* pVal) noexcept override;
    HRESULT STDMETHODCALLTYPE put_MinDuration(double newVal) noexcept override;
    HRESULT STDMETHODCALLTYPE get_MaxTwist(double* pVal) noexcept override;
    HRESULT STDMETHODCALLTYPE put_MaxTwist(double newVal) noexcept override;
    HRESULT STDMETHODCALLTYPE get_MaxOffset(double* pVal) noexcept override;
    HRESULT STDMETHODCALLTYPE put_MaxOffset(double newVal) noexcept override;
    HRESULT STDMETHODCALLTYPE get_MinToneShare(double* pVal) noexcept override;
    HRESULT STDMETHODCALLTYPE put_MinToneShare(double newVal) noexcept override;
    HRESULT STDMETHODCALLTYPE get_MaxDelay(double* pVal) noexcept override;

    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) noexcept override;

    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) noexcept override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) noexcept override;

private:
    HRESULT GetLimit(DetectorLimit limit, double* value) const noexcept;
    HRESULT PutLimit(DetectorLimit limit, double value) noexcept;
    // Makes a detector for `settings` and takes it, with the settings, for the next stream.
    HRESULT StartDetector(const DetectorSettings& settings, const wchar_t* member) noexcept;
    // Refuses a settings change while a stream is under way.
    HRESULT RefuseDuringStream(const wchar_t* member) const noexcept;
    HRESULT Refuse(HRESULT failure, const std::wstring& description) const noexcept;
    // Delivers the waiting presses in order, unless a delivery further up the stack is
    // already doing so.
    void DeliverPending() noexcept;

    // Declared first so that it goes last: the library stays loaded until the
    // whole teardown has run.
    ModuleLockHolder m_moduleLock;
    ReferenceCount m_references;
    KeyPressEvents m_events;
    DetectorSettings m_settings;
    KeyDetector m_detector;
    bool m_streamStarted = false;     // samples went in since the last Finish
    bool m_detectorFinished = false;  // the detector has ended its stream; the next one needs a new one
    std::vector<KeyPress> m_pending;  // completed, not yet delivered
    bool m_delivering = false;
};

}  // namespace dtmf::com

/*
 * Puts one KeyDetector behind the automation interface IKeyDetector and turns its results into
 * HRESULTs and events. A block goes from SendArray through the array checks to the detector's
 * Push, which puts completed presses in m_pending; DeliverPending fires them only after Push has
 * returned, so a handler that calls back never finds the detector in the middle of a block. A
 * change of settings builds a whole new detector in StartDetector, and m_streamStarted bars such
 * changes until Finish. Refusals that carry a text go through Refuse, after any delivery.
 */
#include "key_detector_object.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include <olectl.h>

#include "com_ptr.h"
#include "connection_enumerators.h"
#include "error_info.h"
#include "exception_result.h"
#include "interface_table.h"
#include "safe_array_access.h"
#include "sample_array_check.h"
#include "type_info_cache.h"
#include "type_info_dispatch.h"

namespace dtmf::com {
namespace {

constexpr wchar_t kErrorSource[] = L"TolvanDTMFRecognizer2.KeyDetector";

// IDispatch is answered with the IKeyDetector pointer, because a dual interface derives from
// IDispatch and its first slots are the IDispatch methods.
const InterfaceEntry<CKeyDetector> kInterfaces[] = {
    {&IID_IKeyDetector, &AsInterface<CKeyDetector, IKeyDetector>},
    {&IID_IDispatch, &AsInterface<CKeyDetector, IKeyDetector>},
    {&IID_ISupportErrorInfo, &AsInterface<CKeyDetector, ISupportErrorInfo>},
    {&IID_IConnectionPointContainer, &AsInterface<CKeyDetector, IConnectionPointContainer>},
};

// Why CheckSampleArray refused an array, for the caller's error information.
const wchar_t* ArrayRefusal(HRESULT refusal) noexcept {
    if (refusal == DISP_E_TYPEMISMATCH) {
        return L"SendArray: the array's elements are not 16-bit integers";
    }
    return L"SendArray: the array is not one-dimensional, or has more elements than one call takes";
}

}  // namespace

// The cast picks one of the three IUnknown bases, which would otherwise be ambiguous. m_detector
// is built from m_settings, so m_settings has to stay declared before it. When the constructor
// throws, the destructor body does not run, but the members already built are destroyed, and the
// module lock is given back with them.
CKeyDetector::CKeyDetector()
    : m_events(static_cast<IKeyDetector*>(this)), m_settings(), m_detector(m_settings) {
    if (m_detector.Status() != DetectorStatus::Ok) {
        throw std::bad_alloc();  // the default settings are valid: only memory can fail them
    }
}

// The sinks are let go in the body, while all members still exist; member destruction follows,
// with the module lock last.
CKeyDetector::~CKeyDetector() { m_events.ReleaseAll(); }

HRESULT CKeyDetector::QueryInterface(REFIID riid, void** ppv) noexcept {
    return QueryInterfaceFromTable(*this, kInterfaces, riid, ppv);
}

ULONG CKeyDetector::AddRef() noexcept { return m_references.Increment(); }

ULONG CKeyDetector::Release() noexcept {
    // The count is kept in a local because m_references is gone once the object has deleted
    // itself.
    const ULONG count = m_references.Decrement();
    if (count == 0) {
        delete this;
    }
    return count;
}

HRESULT CKeyDetector::GetTypeInfoCount(UINT* count) noexcept { return DispatchTypeInfoCount(count); }

HRESULT CKeyDetector::GetTypeInfo(UINT index, LCID /*locale*/, ITypeInfo** typeInfo) noexcept {
    return DispatchTypeInfo(&GetKeyDetectorTypeInfo, index, typeInfo);
}

HRESULT CKeyDetector::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT nameCount, LCID /*locale*/,
                                    DISPID* dispIds) noexcept {
    return DispatchIDsOfNames(&GetKeyDetectorTypeInfo, riid, names, nameCount, dispIds);
}

HRESULT CKeyDetector::Invoke(DISPID dispId, REFIID riid, LCID /*locale*/, WORD flags, DISPPARAMS* parameters,
                             VARIANT* result, EXCEPINFO* exception, UINT* argumentError) noexcept {
    // The instance goes in as IKeyDetector, the interface the type information is fetched for;
    // another base's pointer would have a different method table.
    return DispatchInvoke(&GetKeyDetectorTypeInfo, static_cast<IKeyDetector*>(this), dispId, riid, flags,
                          parameters, result, exception, argumentError);
}

// The stream check comes first, so during a stream even an impossible rate gets the stream
// refusal. The new values go into a copy of the settings, and m_settings changes only if
// StartDetector succeeds. Setting the format already in force still builds a new detector.
HRESULT CKeyDetector::SetFormat(LONG Rate, LONG Channels) noexcept try {
    if (m_streamStarted) {
        return RefuseDuringStream(L"SetFormat");
    }
    const std::wstring refusal = FormatRefusal(Rate, Channels);
    if (!refusal.empty()) {
        return Refuse(E_INVALIDARG, refusal);
    }
    DetectorSettings settings = m_settings;
    settings.rate = Rate;
    settings.channels = Channels;
    return StartDetector(settings, L"SetFormat");
} catch (...) {
    return ResultOfCurrentException();
}

HRESULT CKeyDetector::SendArray(SAFEARRAY** Samples) noexcept try {
    if (Samples == nullptr) {
        return S_OK;
    }
    SAFEARRAY* const array = *Samples;
    const SampleArrayCheck check = CheckSampleArray(array);
    if (FAILED(check.refusal)) {
        return Refuse(check.refusal, ArrayRefusal(check.refusal));
    }
    // An empty array does not begin a stream, so the format and limits can still be changed after
    // it.
    if (check.count == 0) {
        return S_OK;
    }
    const SafeArrayAccess access(array);
    if (FAILED(access.status())) {
        return Refuse(access.status(), L"SendArray: the array's elements cannot be reached");
    }
    if (access.data() == nullptr) {
        return S_OK;  // bounds without storage: nothing that could be read
    }
    // A finished detector is replaced only here, when samples for the next stream have really
    // arrived. Empty arrays and repeated Finish calls therefore cost no new detector, and the
    // settings carry over.
    if (m_detectorFinished) {
        const HRESULT hr = StartDetector(m_settings, L"SendArray");
        if (FAILED(hr)) {
            return hr;
        }
    }
    // A sink may release the client's last reference from inside its handler; the
    // object must outlive the delivery that is still running on its stack.
    const ComPtr<IUnknown> keepAlive(static_cast<IKeyDetector*>(this));
    const DetectorStatus status = m_detector.Push(static_cast<const std::int16_t*>(access.data()),
                                                  static_cast<std::size_t>(check.count), m_pending);
    // The flag is set before the delivery because a handler may call Finish, which has to see the
    // stream and clear the flag; setting it afterwards would mark an ended stream as running. A
    // first block that fails leaves it false, so the settings stay open.
    if (status == DetectorStatus::Ok) {
        m_streamStarted = true;
    }
    DeliverPending();
    // After the delivery, so that no handler's call overwrites the description.
    switch (status) {
        case DetectorStatus::Ok:
            return S_OK;
        case DetectorStatus::TooLarge:
            return Refuse(E_INVALIDARG,
                          L"SendArray: the block is too large to take whole; nothing of it was used");
        case DetectorStatus::OutOfMemory:
            return Refuse(E_OUTOFMEMORY, L"SendArray: memory ran out; nothing of the block was used");
        // StartDetector and the constructor keep only detectors whose status is Ok, so this answer
        // is not expected; it leaves as E_UNEXPECTED without a text.
        case DetectorStatus::InvalidSettings:
            break;
    }
    return E_UNEXPECTED;
} catch (...) {
    return ResultOfCurrentException();
}

HRESULT CKeyDetector::Finish() noexcept try {
    if (!m_streamStarted) {
        return S_OK;  // no stream: nothing held
    }
    // The held press's delivery may release the client's last reference, as in SendArray.
    const ComPtr<IUnknown> keepAlive(static_cast<IKeyDetector*>(this));
    const DetectorStatus status = m_detector.Finish(m_pending);
    // Both flags change whatever the status was, so a Finish that ran out of memory still ends the
    // stream and opens the settings again. They change before the delivery: a handler that calls
    // SendArray starts the next stream, and setting them afterwards would wipe that stream's
    // state.
    m_streamStarted = false;
    m_detectorFinished = true;
    DeliverPending();
    if (status == DetectorStatus::OutOfMemory) {
        return Refuse(E_OUTOFMEMORY,
                      L"Finish: memory ran out while ending the stream; presses still held were lost");
    }
    return status == DetectorStatus::Ok ? S_OK : E_UNEXPECTED;
} catch (...) {
    return ResultOfCurrentException();
}

// One body serves the six limit getters: the range entry for the limit holds a pointer to the
// DetectorSettings member to read. Reading is allowed during a stream.
HRESULT CKeyDetector::GetLimit(DetectorLimit limit, double* value) const noexcept {
    if (value == nullptr) {
        return E_POINTER;
    }
    *value = m_settings.*RangeOf(limit).field;
    return S_OK;
}

// The common body of the limit setters. The range entry is fetched first because its property name
// opens the refusal texts: a put_MergeGap during a stream is refused with
// kSettingsFixedDuringStream and a text that begins "MergeGap:". As in SetFormat, the value is
// tried on a copy, so a failure leaves the old limit and the old detector in use.
HRESULT CKeyDetector::PutLimit(DetectorLimit limit, double value) noexcept try {
    const DetectorLimitRange& range = RangeOf(limit);
    if (m_streamStarted) {
        return RefuseDuringStream(range.property);
    }
    const std::wstring refusal = LimitRefusal(limit, value);
    if (!refusal.empty()) {
        return Refuse(E_INVALIDARG, refusal);
    }
    DetectorSettings settings = m_settings;
    settings.*range.field = value;
    return StartDetector(settings, range.property);
} catch (...) {
    return ResultOfCurrentException();
}

HRESULT CKeyDetector::get_MaxGain(double* pVal) noexcept { return GetLimit(DetectorLimit::MaxGain, pVal); }
HRESULT CKeyDetector::put_MaxGain(double newVal) noexcept { return PutLimit(DetectorLimit::MaxGain, newVal); }
HRESULT CKeyDetector::get_MergeGap(double* pVal) noexcept { return GetLimit(DetectorLimit::MergeGap, pVal); }
HRESULT CKeyDetector::put_MergeGap(double newVal) noexcept {
    return PutLimit(DetectorLimit::MergeGap, newVal);
}
HRESULT CKeyDetector::get_MinDuration(double* pVal) noexcept {
    return GetLimit(DetectorLimit::MinDuration, pVal);
}
HRESULT CKeyDetector::put_MinDuration(double newVal) noexcept {
    return PutLimit(DetectorLimit::MinDuration, newVal);
}
HRESULT CKeyDetector::get_MaxTwist(double* pVal) noexcept { return GetLimit(DetectorLimit::MaxTwist, pVal); }
HRESULT CKeyDetector::put_MaxTwist(double newVal) noexcept {
    return PutLimit(DetectorLimit::MaxTwist, newVal);
}
HRESULT CKeyDetector::get_MaxOffset(double* pVal) noexcept {
    return GetLimit(DetectorLimit::MaxOffset, pVal);
}
HRESULT CKeyDetector::put_MaxOffset(double newVal) noexcept {
    return PutLimit(DetectorLimit::MaxOffset, newVal);
}
HRESULT CKeyDetector::get_MinToneShare(double* pVal) noexcept {
    return GetLimit(DetectorLimit::MinToneShare, pVal);
}
HRESULT CKeyDetector::put_MinToneShare(double newVal) noexcept {
    return PutLimit(DetectorLimit::MinToneShare, newVal);
}

// The delay is given in seconds, frames divided by frames per second: 400 frames at 8000 Hz read
// as 0.05. The casts keep the fraction that an integer division would drop. The result follows the
// current detector, so it may change after SetFormat or a limit setter.
HRESULT CKeyDetector::get_MaxDelay(double* pVal) noexcept {
    if (pVal == nullptr) {
        return E_POINTER;
    }
    *pVal = static_cast<double>(m_detector.MaxDelayFrames()) / static_cast<double>(m_settings.rate);
    return S_OK;
}

// S_FALSE is a success code, so callers have to compare with S_OK. IDispatch gets S_FALSE too,
// although it shares the IKeyDetector pointer.
HRESULT CKeyDetector::InterfaceSupportsErrorInfo(REFIID riid) noexcept {
    return InlineIsEqualGUID(riid, IID_IKeyDetector) ? S_OK : S_FALSE;
}

HRESULT CKeyDetector::EnumConnectionPoints(IEnumConnectionPoints** points) noexcept {
    if (points == nullptr) {
        return E_POINTER;
    }
    *points = nullptr;
    try {
        std::vector<ComPtr<IConnectionPoint>> items{ComPtr<IConnectionPoint>(&m_events)};
        return ConnectionPointEnumerator::Create(std::move(items), 0, points);
    } catch (...) {
        return ResultOfCurrentException();
    }
}

HRESULT CKeyDetector::FindConnectionPoint(REFIID riid, IConnectionPoint** point) noexcept {
    if (point == nullptr) {
        return E_POINTER;
    }
    *point = nullptr;
    if (!InlineIsEqualGUID(riid, DIID__IKeyDetectorEvents)) {
        return CONNECT_E_NOCONNECTION;
    }
    // The pointer handed out carries its own reference, which the caller has to release.
    m_events.AddRef();
    *point = &m_events;
    return S_OK;
}

// The new detector is built aside and moved in only when its status is Ok, so a failure leaves
// detector, settings and flags as they were. m_pending is left alone on purpose of order: when a
// handler calls Finish and then changes a limit, the ended stream's presses are still waiting for
// the outer delivery. The member name only opens the error text.
HRESULT CKeyDetector::StartDetector(const DetectorSettings& settings, const wchar_t* member) noexcept try {
    KeyDetector next(settings);
    if (next.Status() != DetectorStatus::Ok) {
        // The settings were checked: only memory can fail them.
        return Refuse(E_OUTOFMEMORY, std::wstring(member) + L": memory ran out making the detector");
    }
    m_detector = std::move(next);
    m_settings = settings;
    m_streamStarted = false;
    m_detectorFinished = false;
    return S_OK;
} catch (...) {
    return ResultOfCurrentException();
}

HRESULT CKeyDetector::RefuseDuringStream(const wchar_t* member) const noexcept try {
    return Refuse(
        kSettingsFixedDuringStream,
        std::wstring(member) + L": the settings are fixed while a stream is under way; call Finish first");
} catch (...) {
    return ResultOfCurrentException();
}

// Gives each refusal the same interface and source name. A literal passed as description becomes a
// std::wstring at the call, inside the caller's try block, so running out of memory there is
// caught and does not end the process through this noexcept method.
HRESULT CKeyDetector::Refuse(HRESULT failure, const std::wstring& description) const noexcept {
    return RefuseWith(failure, IID_IKeyDetector, kErrorSource, description);
}

void CKeyDetector::DeliverPending() noexcept {
    // A nested call leaves its presses in m_pending for the loop further up the stack. If A and B
    // wait and A's handler completes C, the list becomes A, B, C and the outer loop goes on with
    // B, then C.
    if (m_delivering) {
        return;
    }
    m_delivering = true;
    // The size is read afresh: a handler's own calls may add presses behind the current one.
    for (std::size_t next = 0; next < m_pending.size(); ++next) {
        // The press is copied, not referenced: a handler that sends another block can make the
        // vector grow and move its storage while the press is still being delivered.
        const KeyPress press = m_pending[next];
        m_events.FireKeyPressed(press);
    }
    // Emptied only after the loop, because removing entries earlier would shift the ones that the
    // index still has to reach.
    m_pending.clear();
    m_delivering = false;
}

}  // namespace dtmf::com

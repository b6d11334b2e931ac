/*
 * Puts the automation interfaces over m_recognizer, for an object that stands alone or is the
 * inner part of an aggregate. The public IUnknown methods go to the outer object when there is
 * one, while the Internal ones act on this object itself. SendArray checks a block and pushes it
 * into the recognizer, whose key handler fires the recognition event on the sinks while the
 * pushing or stopping call is still running. m_controlling is the identity of the whole object,
 * used to keep it alive during such calls and to ask which interfaces it has.
 */
#include "recognizer_object.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <olectl.h>

#include "com_ptr.h"
#include "connection_enumerators.h"
#include "exception_result.h"
#include "interface_table.h"
#include "safe_array_access.h"
#include "sample_array_check.h"
#include "type_info_cache.h"
#include "type_info_dispatch.h"

namespace dtmf::com {
namespace {

// SetInterfaceSafetyOptions refuses a mask with a bit outside these two.
constexpr DWORD kSupportedSafetyOptions =
    INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

// The format is stored without validation, so the enumeration parameters may carry
// values no enumerator names; they travel as their 32-bit bits, never as enum values.
static_assert(sizeof(FrequencyConstants) == sizeof(std::int32_t), "enumerations are 32-bit in automation");
static_assert(sizeof(ChannelsConstants) == sizeof(std::int32_t), "enumerations are 32-bit in automation");

template <typename Enum>
std::int32_t EnumBits(const Enum& value) noexcept {
    std::int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The bytes are copied because converting an integer outside an enumeration's range to that
// enumeration can be undefined behaviour. The size assertions above make the four-byte copy fit
// exactly.
template <typename Enum>
void WriteEnumBits(std::int32_t bits, Enum* out) noexcept {
    std::memcpy(out, &bits, sizeof bits);
}

// Only lack of memory and an oversized block reach the client as errors. A block that was ignored,
// or that met an invalid format, answers S_OK, so the client sees no difference from an accepted
// block that held no key.
HRESULT ToClientResult(PushResult result) noexcept {
    switch (result) {
        case PushResult::OutOfMemory:
            return E_OUTOFMEMORY;
        case PushResult::TooLarge:
            return E_INVALIDARG;  // the same block would fail again; a smaller one may not
        case PushResult::Accepted:
        case PushResult::Ignored:
        case PushResult::InvalidFormat:
            break;
    }
    return S_OK;
}

// IDispatch shares the dual interface's pointer, whose first slots are the IDispatch methods.
const InterfaceEntry<CDTMFRecognizer2> kInterfaces[] = {
    {&IID_IDTMFRecognizer2, &AsInterface<CDTMFRecognizer2, IDTMFRecognizer2>},
    {&IID_IDispatch, &AsInterface<CDTMFRecognizer2, IDTMFRecognizer2>},
    {&IID_ISupportErrorInfo, &AsInterface<CDTMFRecognizer2, ISupportErrorInfo>},
    {&IID_IConnectionPointContainer, &AsInterface<CDTMFRecognizer2, IConnectionPointContainer>},
    {&IID_IObjectSafety, &AsInterface<CDTMFRecognizer2, IObjectSafety>},
};

}  // namespace

// m_controlling is never null: it is the outer object or, without one, this object. m_events is
// built from it, so m_controlling has to be declared earlier in the class, since members are
// initialised in declaration order.
CDTMFRecognizer2::CDTMFRecognizer2(IUnknown* outer)
    : m_outer(outer),
      m_controlling(outer != nullptr ? outer : static_cast<IDTMFRecognizer2*>(this)),
      m_events(m_controlling) {
    // The handler captures this, so it has to be removed before the object goes. It passes on only
    // the code; the span is not used.
    m_recognizer.SetKeyHandler([this](SymbolCode code, const RunSpan&) { m_events.FireRecognize(code); });
}

CDTMFRecognizer2::~CDTMFRecognizer2() {
    // The handler goes first, so that no key can be fired through m_events once its sinks are
    // being released.
    m_recognizer.SetKeyHandler(nullptr);
    m_events.ReleaseAll();
}

// Searches this object's own table and never asks the outer object, which is what lets an
// aggregate reach the inner interfaces without calling itself in a circle.
HRESULT CDTMFRecognizer2::InternalQueryInterface(REFIID riid, void** ppv) noexcept {
    return QueryInterfaceFromTable(*this, kInterfaces, riid, ppv);
}

HRESULT CDTMFRecognizer2::QueryInterface(REFIID riid, void** ppv) noexcept {
    return m_outer != nullptr ? m_outer->QueryInterface(riid, ppv) : InternalQueryInterface(riid, ppv);
}

ULONG CDTMFRecognizer2::AddRef() noexcept {
    return m_outer != nullptr ? m_outer->AddRef() : InternalAddRef();
}

// In an aggregate the count belongs to the outer object, and this method deletes nothing. Standing
// alone, the object deletes itself at zero, and the count is returned from a local because the
// members are gone by then.
ULONG CDTMFRecognizer2::Release() noexcept {
    if (m_outer != nullptr) {
        return m_outer->Release();
    }
    const ULONG count = InternalRelease();
    if (count == 0) {
        delete this;
    }
    return count;
}

HRESULT CDTMFRecognizer2::GetTypeInfoCount(UINT* count) noexcept { return DispatchTypeInfoCount(count); }

HRESULT CDTMFRecognizer2::GetTypeInfo(UINT index, LCID /*locale*/, ITypeInfo** typeInfo) noexcept {
    return DispatchTypeInfo(&GetRecognizerTypeInfo, index, typeInfo);
}

HRESULT CDTMFRecognizer2::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT nameCount, LCID /*locale*/,
                                        DISPID* dispIds) noexcept {
    return DispatchIDsOfNames(&GetRecognizerTypeInfo, riid, names, nameCount, dispIds);
}

HRESULT CDTMFRecognizer2::Invoke(DISPID dispId, REFIID riid, LCID /*locale*/, WORD flags,
                                 DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                 UINT* argumentError) noexcept {
    // The instance goes in as IDTMFRecognizer2, the interface the type information is fetched for.
    return DispatchInvoke(&GetRecognizerTypeInfo, static_cast<IDTMFRecognizer2*>(this), dispId, riid, flags,
                          parameters, result, exception, argumentError);
}

HRESULT CDTMFRecognizer2::SendArray(SAFEARRAY** InpArray) noexcept {
    // While recognition is off the array is not even looked at, so an array of the wrong type also
    // answers S_OK.
    if (InpArray == nullptr || !m_recognizer.IsRecognizing()) {
        return S_OK;
    }
    SAFEARRAY* const array = *InpArray;
    const SampleArrayCheck check = CheckSampleArray(array);
    // One exit serves both cases: a refused array returns its failure code, and an empty one
    // returns the check's success code.
    if (FAILED(check.refusal) || check.count == 0) {
        return check.refusal;
    }
    const SafeArrayAccess access(array);
    if (FAILED(access.status())) {
        return access.status();
    }
    if (access.data() == nullptr) {
        return S_OK;  // bounds without storage: nothing that could be read
    }
    // A sink may release the client's last reference from inside its handler; the
    // object must outlive the delivery that is still running on its stack.
    const ComPtr<IUnknown> keepAlive(m_controlling);
    return ToClientResult(
        m_recognizer.PushBlock(static_cast<const std::int16_t*>(access.data()), check.count));
}

HRESULT CDTMFRecognizer2::StartRecognize() noexcept {
    m_recognizer.StartRecognize();
    return S_OK;
}

HRESULT CDTMFRecognizer2::StopRecognize() noexcept {
    // The held key's delivery may release the client's last reference, as in SendArray.
    const ComPtr<IUnknown> keepAlive(m_controlling);
    m_recognizer.StopRecognize();
    return S_OK;
}

// S_OK says only that the pair was handed on. An unusable format shows up later as
// PushResult::InvalidFormat, which SendArray also answers with S_OK.
HRESULT CDTMFRecognizer2::SetFormatArray(FrequencyConstants ArrayFrequency,
                                         ChannelsConstants ArrayChannels) noexcept {
    m_recognizer.SetFormatArray(EnumBits(ArrayFrequency), EnumBits(ArrayChannels));
    return S_OK;
}

HRESULT CDTMFRecognizer2::get_ArrayChannels(ChannelsConstants* pVal) noexcept {
    if (pVal == nullptr) {
        return E_POINTER;
    }
    WriteEnumBits(m_recognizer.ArrayChannels(), pVal);
    return S_OK;
}

HRESULT CDTMFRecognizer2::get_ArrayFrequency(FrequencyConstants* pVal) noexcept {
    if (pVal == nullptr) {
        return E_POINTER;
    }
    WriteEnumBits(m_recognizer.ArrayFrequency(), pVal);
    return S_OK;
}

HRESULT CDTMFRecognizer2::get_RecognitionThreshold(LONG* pVal) noexcept {
    if (pVal == nullptr) {
        return E_POINTER;
    }
    *pVal = m_recognizer.RecognitionThreshold();
    return S_OK;
}

// No range is checked here, and S_OK is answered for any value; a client that wants to know the
// value in force has to read the property back.
HRESULT CDTMFRecognizer2::put_RecognitionThreshold(LONG newVal) noexcept {
    m_recognizer.SetRecognitionThreshold(newVal);
    return S_OK;
}

HRESULT CDTMFRecognizer2::get_Quality(LONG* pVal) noexcept {
    if (pVal == nullptr) {
        return E_POINTER;
    }
    *pVal = m_recognizer.Quality();
    return S_OK;
}

HRESULT CDTMFRecognizer2::put_Quality(LONG newVal) noexcept {
    m_recognizer.SetQuality(newVal);
    return S_OK;
}

HRESULT CDTMFRecognizer2::InterfaceSupportsErrorInfo(REFIID riid) noexcept {
    return InlineIsEqualGUID(riid, IID_IDTMFRecognizer2) ? S_OK : S_FALSE;
}

HRESULT CDTMFRecognizer2::EnumConnectionPoints(IEnumConnectionPoints** points) noexcept {
    if (points == nullptr) {
        return E_POINTER;
    }
    *points = nullptr;
    try {
        // The list holds the object's single connection point. Building it allocates, hence the
        // try block in this noexcept method.
        std::vector<ComPtr<IConnectionPoint>> items{ComPtr<IConnectionPoint>(&m_events)};
        return ConnectionPointEnumerator::Create(std::move(items), 0, points);
    } catch (...) {
        return ResultOfCurrentException();
    }
}

HRESULT CDTMFRecognizer2::FindConnectionPoint(REFIID riid, IConnectionPoint** point) noexcept {
    if (point == nullptr) {
        return E_POINTER;
    }
    *point = nullptr;
    if (!InlineIsEqualGUID(riid, DIID__IDTMFRecognizer2Events)) {
        return CONNECT_E_NOCONNECTION;
    }
    // The caller receives a reference of its own and has to release it.
    m_events.AddRef();
    *point = &m_events;
    return S_OK;
}

// The options are one set for the whole object; riid only decides whether the call succeeds. The
// query goes to m_controlling, so in an aggregate the interfaces of the outer object count as
// well. Its result serves only as a test and is released when answered goes out of scope. On
// failure both outputs are set to 0.
HRESULT CDTMFRecognizer2::GetInterfaceSafetyOptions(REFIID riid, DWORD* supported, DWORD* enabled) noexcept {
    if (supported == nullptr || enabled == nullptr) {
        return E_POINTER;
    }
    ComPtr<IUnknown> answered;
    const HRESULT hr = m_controlling->QueryInterface(riid, answered.put_void());
    if (FAILED(hr)) {
        *supported = 0;
        *enabled = 0;
        return hr;
    }
    *supported = kSupportedSafetyOptions;
    *enabled = m_dwSafetyOptions;
    return S_OK;
}

// Unlike the getter, this turns any failure of the query into E_NOINTERFACE. The options stay
// unchanged when the call fails.
HRESULT CDTMFRecognizer2::SetInterfaceSafetyOptions(REFIID riid, DWORD mask, DWORD enabled) noexcept {
    ComPtr<IUnknown> answered;
    if (FAILED(m_controlling->QueryInterface(riid, answered.put_void()))) {
        return E_NOINTERFACE;
    }
    if ((mask & ~kSupportedSafetyOptions) != 0) {
        return E_FAIL;
    }
    // Bits outside the mask keep their stored value, whatever enabled says about them. With 3
    // stored, mask 1 and enabled 2, the first part leaves 2 and the second gives 0, so 2 is
    // stored: bit 1 is switched off and bit 2 stays on from before.
    m_dwSafetyOptions = (m_dwSafetyOptions & ~mask) | (mask & enabled);
    return S_OK;
}

}  // namespace dtmf::com

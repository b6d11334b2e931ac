/*
 * Implements the IDispatch methods as stateless functions over a source of type information. Name
 * lookup and invocation each fetch a reference, forward to ITypeInfo and drop the reference on
 * return. Argument checks precede the fetch, so a refused call never reaches the source.
 */
#include "type_info_dispatch.h"

#include <algorithm>

#include "com_ptr.h"

namespace dtmf::com {
namespace {

constexpr UINT kTypeInfoCount = 1;
constexpr UINT kOnlyTypeInfo = 0;

}  // namespace

HRESULT DispatchTypeInfoCount(UINT* count) noexcept {
    if (count == nullptr) {
        return E_POINTER;
    }
    *count = kTypeInfoCount;
    return S_OK;
}

HRESULT DispatchTypeInfo(TypeInfoSource source, UINT index, ITypeInfo** typeInfo) noexcept {
    if (typeInfo == nullptr) {
        return E_POINTER;
    }
    *typeInfo = nullptr;
    // With one description, index 0 is the only valid one; index 1 yields DISP_E_BADINDEX and a
    // null pointer.
    if (index != kOnlyTypeInfo) {
        return DISP_E_BADINDEX;
    }
    return source(typeInfo);
}

HRESULT DispatchIDsOfNames(TypeInfoSource source, REFIID riid, LPOLESTR* names, UINT nameCount,
                           DISPID* dispIds) noexcept {
    // Filled before the checks, so a wrong riid or a failing source leaves DISPID_UNKNOWN too.
    if (dispIds != nullptr) {
        std::fill_n(dispIds, nameCount, DISPID_UNKNOWN);  // what a failed lookup leaves
    }
    if (!InlineIsEqualGUID(riid, IID_NULL)) {
        return DISP_E_UNKNOWNINTERFACE;
    }
    ComPtr<ITypeInfo> typeInfo;
    const HRESULT hr = source(typeInfo.put());
    if (FAILED(hr)) {
        return hr;
    }
    return typeInfo->GetIDsOfNames(names, nameCount, dispIds);
}

HRESULT DispatchInvoke(TypeInfoSource source, void* object, DISPID dispId, REFIID riid, WORD flags,
                       DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                       UINT* argumentError) noexcept {
    if (!InlineIsEqualGUID(riid, IID_NULL)) {
        return DISP_E_UNKNOWNINTERFACE;
    }
    ComPtr<ITypeInfo> typeInfo;
    const HRESULT hr = source(typeInfo.put());
    if (FAILED(hr)) {
        return hr;
    }
    // ITypeInfo calls through the vtable at `object`, and void* allows no adjustment: a pointer to
    // another base would reach the wrong methods.
    return typeInfo->Invoke(object, dispId, flags, parameters, result, exception, argumentError);
}

}  // namespace dtmf::com

// IDispatch through an object's one type description, as both automation objects implement it:
// names and calls are resolved by the type information, and calls go through the object's vtable
// so that late-bound calls behave as early-bound ones.
#pragma once

#include <windows.h>
#include <oaidl.h>

namespace dtmf::com {

// Where an object's type information comes from (type_info_cache.h).
using TypeInfoSource = HRESULT (*)(ITypeInfo** out) noexcept;

HRESULT DispatchTypeInfoCount(UINT* count) noexcept;
HRESULT DispatchTypeInfo(TypeInfoSource source, UINT index, ITypeInfo** typeInfo) noexcept;
HRESULT DispatchIDsOfNames(TypeInfoSource source, REFIID riid, LPOLESTR* names, UINT nameCount,
                           DISPID* dispIds) noexcept;
// `object`: the dual interface the type information describes.
HRESULT DispatchInvoke(TypeInfoSource source, void* object, DISPID dispId, REFIID riid, WORD flags,
                       DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                       UINT* argumentError) noexcept;

}  // namespace dtmf::com

// Late-bound calls as an automation client makes them: names resolved through
// GetIDsOfNames, arguments passed in reverse order, property puts with the named
// DISPID_PROPERTYPUT argument.
#pragma once

#include <vector>

#include <windows.h>
#include <oaidl.h>

namespace dtmf::com::test {

// The DISPID of a name, or the failure of GetIDsOfNames.
HRESULT DispIdOf(IDispatch* object, const wchar_t* name, DISPID* id);

// Arguments in the order of the member's parameters (reversed for Invoke here).
HRESULT CallMethod(IDispatch* object, const wchar_t* name, std::vector<VARIANT> arguments = {});
HRESULT GetProperty(IDispatch* object, const wchar_t* name, VARIANT* result);
HRESULT PutProperty(IDispatch* object, const wchar_t* name, LONG value);

inline VARIANT LongArgument(LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

}  // namespace dtmf::com::test

/*
 * Calls methods and properties by name through IDispatch, as a scripting client would. Each helper
 * first turns the name into a DISPID, returns that failure unchanged if there is one, and
 * otherwise returns what Invoke gave.
 */
#include "dispatch_calls.h"

#include <algorithm>

namespace dtmf::com::test {

HRESULT DispIdOf(IDispatch* object, const wchar_t* name, DISPID* id) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
}

HRESULT CallMethod(IDispatch* object, const wchar_t* name, std::vector<VARIANT> arguments) {
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = DispIdOf(object, name, &id);
    if (FAILED(hr)) {
        return hr;
    }
    // DISPPARAMS holds arguments last first, so callers can list them in natural order. The
    // variants are not cleared here; whatever they refer to stays with the caller.
    std::reverse(arguments.begin(), arguments.end());
    DISPPARAMS parameters{arguments.empty() ? nullptr : arguments.data(), nullptr,
                          static_cast<UINT>(arguments.size()), 0};
    VARIANT result;
    VariantInit(&result);
    const HRESULT invoked = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters,
                                           &result, nullptr, nullptr);
    // A returned value is freed and dropped; only the HRESULT is passed on.
    VariantClear(&result);
    return invoked;
}

HRESULT GetProperty(IDispatch* object, const wchar_t* name, VARIANT* result) {
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = DispIdOf(object, name, &id);
    if (FAILED(hr)) {
        return hr;
    }
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, result, nullptr,
                          nullptr);
}

HRESULT PutProperty(IDispatch* object, const wchar_t* name, LONG value) {
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = DispIdOf(object, name, &id);
    if (FAILED(hr)) {
        return hr;
    }
    VARIANT argument = LongArgument(value);
    // A property put must name its value argument with DISPID_PROPERTYPUT, hence one argument and
    // one named argument.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS parameters{&argument, &putId, 1, 1};
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &parameters, nullptr,
                          nullptr, nullptr);
}

}  // namespace dtmf::com::test

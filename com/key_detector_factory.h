// Creation of the key detector object, which is not aggregatable. The new object starts
// with reference count 0; the query for riid takes the first reference, and a failed
// query destroys the object at once and returns its code.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace dtmf::com {

HRESULT CreateKeyDetector(IUnknown* outer, REFIID riid, void** ppv) noexcept;

}  // namespace dtmf::com

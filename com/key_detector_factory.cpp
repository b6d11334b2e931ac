/*
 * Makes a key detector and passes out the interface asked for. *ppv is cleared before the other
 * checks, so a refused call leaves null in it, and a constructor's exception becomes an HRESULT
 * here.
 */
#include "key_detector_factory.h"

#include "exception_result.h"
#include "key_detector_object.h"

namespace dtmf::com {

HRESULT CreateKeyDetector(IUnknown* outer, REFIID riid, void** ppv) noexcept {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (outer != nullptr) {
        return CLASS_E_NOAGGREGATION;
    }
    try {
        CKeyDetector* const object = new CKeyDetector();
        const HRESULT hr = object->QueryInterface(riid, ppv);
        if (FAILED(hr)) {
            delete object;
        }
        return hr;
    } catch (...) {
        return ResultOfCurrentException();
    }
}

}  // namespace dtmf::com

#include "recognizer_factory.h"

#include "aggregated_recognizer.h"
#include "exception_result.h"
#include "recognizer_object.h"

namespace dtmf::com {
namespace {

// The new object has count 0: the query takes its first reference, and without
// one the object is not wanted and goes at once.
template <typename Object>
HRESULT QueryFirstReference(Object* object, REFIID riid, void** ppv) noexcept {
    const HRESULT hr = object->QueryInterface(riid, ppv);
    if (FAILED(hr)) {
        delete object;
    }
    return hr;
}

}  // namespace

HRESULT CreateDTMFRecognizer2(IUnknown* outer, REFIID riid, void** ppv) noexcept {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    // An aggregate's outer object must hold the inner unknown itself.
    if (outer != nullptr && !InlineIsEqualGUID(riid, IID_IUnknown)) {
        return CLASS_E_NOAGGREGATION;
    }
    try {
        if (outer == nullptr) {
            return QueryFirstReference(new CDTMFRecognizer2(nullptr), riid, ppv);
        }
        return QueryFirstReference(new AggregatedRecognizer(outer), riid, ppv);
    } catch (...) {
        return ResultOfCurrentException();
    }
}

}  // namespace dtmf::com

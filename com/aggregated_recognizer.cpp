#include "aggregated_recognizer.h"

namespace dtmf::com {

HRESULT AggregatedRecognizer::QueryInterface(REFIID riid, void** ppv) noexcept {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (InlineIsEqualGUID(riid, IID_IUnknown)) {
        // The one interface that does not delegate: the outer object's handle on us.
        AddRef();
        *ppv = static_cast<IUnknown*>(this);
        return S_OK;
    }
    return m_contained.InternalQueryInterface(riid, ppv);
}

ULONG AggregatedRecognizer::Release() noexcept {
    const ULONG count = m_contained.InternalRelease();
    if (count == 0) {
        delete this;
    }
    return count;
}

}  // namespace dtmf::com

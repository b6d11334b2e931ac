/*
 * Creates the recogniser with this object as its controlling unknown and sends on the queries it
 * does not answer itself.
 */
#include "test_outer.h"

#include "recognizer_factory.h"

namespace dtmf::com::test {

HRESULT TestOuter::Aggregate() noexcept {
    // COM lets an aggregated object be created only with a request for IID_IUnknown.
    return CreateDTMFRecognizer2(this, IID_IUnknown, m_inner.put_void());
}

HRESULT TestOuter::QueryInterface(REFIID riid, void** ppv) noexcept {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (InlineIsEqualGUID(riid, IID_IUnknown) || InlineIsEqualGUID(riid, kOuterOnlyIid)) {
        AddRef();
        *ppv = static_cast<IUnknown*>(this);
        return S_OK;
    }
    if (!m_inner) {
        return E_NOINTERFACE;
    }
    return m_inner->QueryInterface(riid, ppv);
}

}  // namespace dtmf::com::test

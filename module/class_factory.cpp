/*
 * Serves class factories from a fixed table that pairs a CLSID with a creator function.
 * GetClassFactory fills the matching slot on first request, and the factory's QueryInterface then
 * adds the caller's own reference; CreateInstance later forwards to the stored creator. The mutex
 * guards the table's factory pointers, while reference counts change through interlocked
 * operations.
 */
#include "class_factory.h"

#include <mutex>
#include <new>

#include "TolvanDTMFRecognizer2_h.h"
#include "key_detector_factory.h"
#include "module_lock.h"
#include "recognizer_factory.h"

namespace dtmf::module {
namespace {

constexpr LONG kModuleReferenceOnly = 1;
constexpr LONG kHeldByClient = 2;

// One served class and its cached factory.
struct ServedClass {
    const CLSID* clsid;
    ClassFactory::Creator create;
    ClassFactory* factory;
};

std::mutex g_factoryMutex;
ServedClass g_classes[] = {
    {&CLSID_DTMFRecognizer2, &dtmf::com::CreateDTMFRecognizer2, nullptr},
    {&CLSID_KeyDetector, &dtmf::com::CreateKeyDetector, nullptr},
};

}  // namespace

HRESULT GetClassFactory(REFCLSID rclsid, REFIID riid, void** ppv) noexcept {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    ClassFactory* factory = nullptr;
    {
        const std::lock_guard<std::mutex> guard(g_factoryMutex);
        for (ServedClass& served : g_classes) {
            if (!IsEqualCLSID(rclsid, *served.clsid)) continue;
            if (served.factory == nullptr) {
                // A plain new could throw, which would end the process in this noexcept function;
                // nothrow leaves the slot null, so a later request tries again.
                served.factory = new (std::nothrow) ClassFactory(served.create);
                if (served.factory == nullptr) return E_OUTOFMEMORY;
            }
            factory = served.factory;
        }
    }
    if (factory == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
    // A refused riid adds no reference, yet the new factory stays cached for the next request.
    return factory->QueryInterface(riid, ppv);
}

void ReleaseClassFactory() noexcept {
    for (ServedClass& served : g_classes) {
        ClassFactory* factory = nullptr;
        {
            const std::lock_guard<std::mutex> guard(g_factoryMutex);
            factory = served.factory;
            served.factory = nullptr;
        }
        // Emptying the slot first makes a second call harmless, and releasing outside the mutex
        // keeps the destructor and module unlock from running under it.
        if (factory != nullptr) factory->Release();
    }
}

HRESULT STDMETHODCALLTYPE ClassFactory::QueryInterface(REFIID riid, void** ppv) noexcept {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE ClassFactory::AddRef() noexcept {
    const LONG count = InterlockedIncrement(&m_cRef);
    // Testing the returned count rather than rereading m_cRef lets exactly one thread see each
    // step.
    if (count == kHeldByClient) dtmf::com::LockModule();
    return static_cast<ULONG>(count);
}

ULONG STDMETHODCALLTYPE ClassFactory::Release() noexcept {
    const LONG count = InterlockedDecrement(&m_cRef);
    if (count == kModuleReferenceOnly) dtmf::com::UnlockModule();
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

HRESULT STDMETHODCALLTYPE ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // Under COM's aggregation rule the outer object must ask for IUnknown, the inner object's own
    // one, through which it controls the inner lifetime.
    if (outer != nullptr && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    return m_create(outer, riid, ppv);
}

// These locks are separate from the one tied to the reference count, so each TRUE call needs a
// matching FALSE.
HRESULT STDMETHODCALLTYPE ClassFactory::LockServer(BOOL lock) noexcept {
    if (lock) {
        dtmf::com::LockModule();
    } else {
        dtmf::com::UnlockModule();
    }
    return S_OK;
}

}  // namespace dtmf::module

/*
 * Hands out one shared COM class factory and ties the module's lifetime to its clients. The first
 * request creates the factory, later ones reuse it through QueryInterface, and a mutex guards the
 * cached pointer. Clients make recognizers through CreateInstance, while the factory's reference
 * count takes and returns a module lock as they come and go.
 */
#include "class_factory.h"

#include <mutex>
#include <new>

#include "module_lock.h"
#include "recognizer_factory.h"

namespace dtmf::module {
namespace {

// The cached pointer accounts for one reference, so a factory that no client holds sits at 1 and
// keeps no module lock.
constexpr LONG kModuleReferenceOnly = 1;
constexpr LONG kHeldByClient = 2;

std::mutex g_factoryMutex;
ClassFactory* g_pFactory = nullptr;

}  // namespace

HRESULT GetClassFactory(REFIID riid, void** ppv) noexcept {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    ClassFactory* factory = nullptr;
    {
        const std::lock_guard<std::mutex> guard(g_factoryMutex);
        if (g_pFactory == nullptr) {
            g_pFactory = new (std::nothrow) ClassFactory();
            if (g_pFactory == nullptr) return E_OUTOFMEMORY;
        }
        factory = g_pFactory;
    }
    return factory->QueryInterface(riid, ppv);
}

void ReleaseClassFactory() noexcept {
    ClassFactory* factory = nullptr;
    {
        const std::lock_guard<std::mutex> guard(g_factoryMutex);
        factory = g_pFactory;
        // With the pointer cleared under the lock, a second call finds null and releases nothing,
        // and a later request makes a new factory.
        g_pFactory = nullptr;
    }
    if (factory != nullptr) factory->Release();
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
    if (count == kHeldByClient) dtmf::com::LockModule();
    return static_cast<ULONG>(count);
}

ULONG STDMETHODCALLTYPE ClassFactory::Release() noexcept {
    const LONG count = InterlockedDecrement(&m_cRef);
    if (count == kModuleReferenceOnly) dtmf::com::UnlockModule();
    // The step from 1 to 0 touches no module lock, because the step from 2 to 1 has already
    // returned it.
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

HRESULT STDMETHODCALLTYPE ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // An aggregating outer object must ask for IUnknown, since it needs the inner object's own
    // IUnknown to control its lifetime.
    if (outer != nullptr && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    return dtmf::com::CreateDTMFRecognizer2(outer, riid, ppv);
}

HRESULT STDMETHODCALLTYPE ClassFactory::LockServer(BOOL lock) noexcept {
    if (lock) {
        dtmf::com::LockModule();
    } else {
        dtmf::com::UnlockModule();
    }
    return S_OK;
}

}  // namespace dtmf::module

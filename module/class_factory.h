// The class factories of the library's classes (DTMFRecognizer2, KeyDetector), each made
// on its first request and cached by the module until it terminates.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace dtmf::module {

// The cached factory of the class's QueryInterface(riid). *ppv is null on failure;
// CLASS_E_CLASSNOTAVAILABLE for a class the library does not serve.
HRESULT GetClassFactory(REFCLSID rclsid, REFIID riid, void** ppv) noexcept;

// Drops the module's references to the cached factories (module termination).
void ReleaseClassFactory() noexcept;

class ClassFactory final : public IClassFactory {
public:
    // Makes one object of the class: standalone when outer is null, else aggregated.
    using Creator = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv) noexcept;

    explicit ClassFactory(Creator create) noexcept : m_create(create) {}
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override;
    // A count above the module's own reference means a client holds the factory,
    // which holds one module lock: the step from 1 to 2 takes it, 2 to 1 gives it back.
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) noexcept override;

private:
    ~ClassFactory() = default;

    Creator m_create;
    volatile LONG m_cRef = 1;  // the module's reference
};

}  // namespace dtmf::module

// The class factory of DTMFRecognizer2, made on the first request and cached by
// the module until it terminates.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace dtmf::module {

// The cached factory's QueryInterface(riid). *ppv is null on failure.
HRESULT GetClassFactory(REFIID riid, void** ppv) noexcept;

// Drops the module's reference to the cached factory (module termination).
void ReleaseClassFactory() noexcept;

class ClassFactory final : public IClassFactory {
public:
    ClassFactory() noexcept = default;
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

    volatile LONG m_cRef = 1;  // the module's reference
};

}  // namespace dtmf::module

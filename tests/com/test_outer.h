// A test outer object that aggregates a recogniser: it keeps the inner unknown,
// answers IUnknown and one private interface itself, and hands every other query
// to the inner object. The test owns it; its count is only observed.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "com_ptr.h"

namespace dtmf::com::test {

// An interface only the outer object answers: shows whose QueryInterface was asked.
// {6F1E0E5A-4C3B-4E7D-9A1B-2C3D4E5F6071}
constexpr IID kOuterOnlyIid = {0x6f1e0e5a, 0x4c3b, 0x4e7d, {0x9a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71}};

class TestOuter final : public IUnknown {
public:
    // Creates the inner recogniser; the result is that creation's code.
    HRESULT Aggregate() noexcept;
    IUnknown* Inner() const noexcept { return m_inner.get(); }
    void ReleaseInner() noexcept { m_inner.reset(); }
    LONG References() const noexcept { return m_references; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++m_references); }
    ULONG STDMETHODCALLTYPE Release() noexcept override { return static_cast<ULONG>(--m_references); }

private:
    LONG m_references = 0;
    ComPtr<IUnknown> m_inner;
};

}  // namespace dtmf::com::test

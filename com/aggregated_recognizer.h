// The inner unknown of an aggregated recogniser. The outer object holds it and
// reaches the recogniser's interfaces through it; those interfaces in turn send
// their IUnknown calls to the outer object. Its count governs the recogniser's life.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "recognizer_object.h"

namespace dtmf::com {

class AggregatedRecognizer final : public IUnknown {
public:
    // Throws std::bad_alloc when memory runs out.
    explicit AggregatedRecognizer(IUnknown* outer) : m_contained(outer) {}
    ~AggregatedRecognizer() = default;
    AggregatedRecognizer(const AggregatedRecognizer&) = delete;
    AggregatedRecognizer& operator=(const AggregatedRecognizer&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return m_contained.InternalAddRef(); }
    ULONG STDMETHODCALLTYPE Release() noexcept override;

private:
    CDTMFRecognizer2 m_contained;
};

}  // namespace dtmf::com

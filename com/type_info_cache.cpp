#include "type_info_cache.h"

#include <atomic>

#include "TolvanDTMFRecognizer2_h.h"
#include "com_ptr.h"

namespace dtmf::com {
namespace {

constexpr WORD kLibraryMajorVersion = 2;
constexpr WORD kLibraryMinorVersion = 0;

// Objects may live in several apartments, so the cache is published atomically
// rather than guarded by the apartment rule the objects themselves rely on.
std::atomic<ITypeInfo*> g_typeInfo{nullptr};

HRESULT LoadRecognizerTypeInfo(ITypeInfo** out) noexcept {
    ComPtr<ITypeLib> library;
    HRESULT hr = LoadRegTypeLib(LIBID_TolvanDTMFRECOGNIZER2Lib, kLibraryMajorVersion, kLibraryMinorVersion,
                                LOCALE_NEUTRAL, library.put());
    if (FAILED(hr)) {
        return hr;
    }
    return library->GetTypeInfoOfGuid(IID_IDTMFRecognizer2, out);
}

}  // namespace

HRESULT GetRecognizerTypeInfo(ITypeInfo** out) noexcept {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    ITypeInfo* cached = g_typeInfo.load(std::memory_order_acquire);
    if (cached == nullptr) {
        ComPtr<ITypeInfo> loaded;
        const HRESULT hr = LoadRecognizerTypeInfo(loaded.put());
        if (FAILED(hr)) {
            return hr;
        }
        ITypeInfo* expected = nullptr;
        if (g_typeInfo.compare_exchange_strong(expected, loaded.get(), std::memory_order_acq_rel)) {
            cached = loaded.detach();
        } else {
            cached = expected;  // another thread won the race; ours is released
        }
    }
    cached->AddRef();
    *out = cached;
    return S_OK;
}

void ReleaseTypeInfoCache() noexcept {
    if (ITypeInfo* cached = g_typeInfo.exchange(nullptr, std::memory_order_acq_rel)) {
        cached->Release();
    }
}

}  // namespace dtmf::com

/*
 * Keeps one process-wide ITypeInfo pointer per dual interface, each loaded on demand. Both getters
 * share one routine that loads, publishes and hands out a reference, while the slot keeps a
 * reference of its own until the release function gives it back. That release must not overlap a
 * getter, which adds its reference only after reading the pointer.
 */
#include "type_info_cache.h"

#include <atomic>

#include "TolvanDTMFRecognizer2_h.h"
#include "com_ptr.h"

namespace dtmf::com {
namespace {

// LoadRegTypeLib needs this same major version but accepts a higher registered minor one.
constexpr WORD kLibraryMajorVersion = 2;
constexpr WORD kLibraryMinorVersion = 0;

// Objects may live in several apartments, so the cache is published atomically
// rather than guarded by the apartment rule the objects themselves rely on.
std::atomic<ITypeInfo*> g_recognizerTypeInfo{nullptr};
std::atomic<ITypeInfo*> g_keyDetectorTypeInfo{nullptr};

HRESULT LoadTypeInfo(REFIID iid, ITypeInfo** out) noexcept {
    ComPtr<ITypeLib> library;
    HRESULT hr = LoadRegTypeLib(LIBID_TolvanDTMFRECOGNIZER2Lib, kLibraryMajorVersion, kLibraryMinorVersion,
                                LOCALE_NEUTRAL, library.put());
    if (FAILED(hr)) {
        return hr;
    }
    return library->GetTypeInfoOfGuid(iid, out);
}

HRESULT GetCachedTypeInfo(std::atomic<ITypeInfo*>& slot, REFIID iid, ITypeInfo** out) noexcept {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    ITypeInfo* cached = slot.load(std::memory_order_acquire);
    if (cached == nullptr) {
        ComPtr<ITypeInfo> loaded;
        const HRESULT hr = LoadTypeInfo(iid, loaded.put());
        if (FAILED(hr)) {
            return hr;
        }
        ITypeInfo* expected = nullptr;
        // Only the thread that still finds null publishes; a failed exchange writes the winner's
        // pointer into `expected`.
        if (slot.compare_exchange_strong(expected, loaded.get(), std::memory_order_acq_rel)) {
            // The slot takes over the loaded reference, so the ComPtr must not release it.
            cached = loaded.detach();
        } else {
            cached = expected;  // another thread won the race; ours is released
        }
    }
    cached->AddRef();
    *out = cached;
    return S_OK;
}

void ReleaseCachedTypeInfo(std::atomic<ITypeInfo*>& slot) noexcept {
    // Emptying the slot first means a repeated call finds null and releases nothing twice.
    if (ITypeInfo* cached = slot.exchange(nullptr, std::memory_order_acq_rel)) {
        cached->Release();
    }
}

}  // namespace

HRESULT GetRecognizerTypeInfo(ITypeInfo** out) noexcept {
    return GetCachedTypeInfo(g_recognizerTypeInfo, IID_IDTMFRecognizer2, out);
}

HRESULT GetKeyDetectorTypeInfo(ITypeInfo** out) noexcept {
    return GetCachedTypeInfo(g_keyDetectorTypeInfo, IID_IKeyDetector, out);
}

void ReleaseTypeInfoCache() noexcept {
    ReleaseCachedTypeInfo(g_recognizerTypeInfo);
    ReleaseCachedTypeInfo(g_keyDetectorTypeInfo);
}

}  // namespace dtmf::com

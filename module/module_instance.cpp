/*
 * Keeps the library's module handle and uses it to find the library's path and to decode its
 * embedded registry scripts. SetModuleInstance has to run first, because with a null handle the
 * Windows calls would look at the process's executable instead. Failures, including exceptions
 * from growing a string, come back as HRESULTs.
 */
#include "module_instance.h"

#include "exception_result.h"

namespace dtmf::module {
namespace {

HINSTANCE g_hInstance = nullptr;

constexpr DWORD kInitialPathCapacity = MAX_PATH;
// Paths on Windows never exceed 32767 characters, the limit of a UNICODE_STRING.
constexpr DWORD kMaximumPathCapacity = 32768;
constexpr wchar_t kRegistryResourceType[] = L"REGISTRY";

// HRESULT_FROM_WIN32(ERROR_SUCCESS) is S_OK, so without the fallback a failure that set no error
// code would pass for success.
HRESULT LastErrorOr(HRESULT fallback) noexcept {
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? fallback : HRESULT_FROM_WIN32(error);
}

}  // namespace

void SetModuleInstance(HINSTANCE instance) noexcept { g_hInstance = instance; }

HINSTANCE ModuleInstance() noexcept { return g_hInstance; }

HRESULT GetModulePath(std::wstring& path) noexcept try {
    for (DWORD capacity = kInitialPathCapacity; capacity <= kMaximumPathCapacity; capacity *= 2) {
        path.assign(capacity, L'\0');
        const DWORD length = GetModuleFileNameW(g_hInstance, path.data(), capacity);
        if (length == 0) return LastErrorOr(E_FAIL);
        // A truncated path returns the full capacity, so only a smaller length is complete: 300
        // characters fail at 260 and fit at 520.
        if (length < capacity) {
            path.resize(length);
            return S_OK;
        }
    }
    return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
} catch (...) {
    return com::ResultOfCurrentException();
}

HRESULT LoadRegistryScriptResource(WORD id, std::wstring& script) noexcept try {
    script.clear();
    HRSRC found = FindResourceW(g_hInstance, MAKEINTRESOURCEW(id), kRegistryResourceType);
    if (found == nullptr) return LastErrorOr(HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND));
    const DWORD size = SizeofResource(g_hInstance, found);
    HGLOBAL loaded = LoadResource(g_hInstance, found);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) return LastErrorOr(E_FAIL);
    // MultiByteToWideChar rejects a zero length, so an empty resource is answered here with an
    // empty script.
    if (size == 0) return S_OK;
    const char* text = static_cast<const char*>(bytes);
    const int byteCount = static_cast<int>(size);
    // This first call only measures. The explicit byte count means the resource needs no
    // terminating null, and malformed UTF-8 fails instead of being replaced.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, byteCount, nullptr, 0);
    if (length <= 0) return LastErrorOr(E_FAIL);
    script.assign(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, byteCount, script.data(), length);
    return S_OK;
} catch (...) {
    return com::ResultOfCurrentException();
}

}  // namespace dtmf::module

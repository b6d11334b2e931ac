#include "type_library_registration.h"

#include <memory>
#include <string>
#include <vector>

#include "TolvanDTMFRecognizer2_h.h"
#include "exception_result.h"
#include "guid_text.h"
#include "registry_key.h"

namespace dtmf::module {
namespace {

struct ReleaseInterface {
    void operator()(IUnknown* unknown) const noexcept { unknown->Release(); }
};

std::wstring FolderOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) return std::wstring();
    return path.substr(0, separator);
}

const wchar_t* PlatformSubkey(SYSKIND sysKind) noexcept { return sysKind == SYS_WIN64 ? L"win64" : L"win32"; }

// The key RegisterTypeLib writes for the library's language-neutral version on one platform.
bool IsRegistered(SYSKIND sysKind) {
    const std::wstring path = L"TypeLib\\" + GuidText(LIBID_TolvanDTMFRECOGNIZER2Lib) + L"\\" +
                              std::to_wstring(kTypeLibraryMajorVersion) + L"." +
                              std::to_wstring(kTypeLibraryMinorVersion) + L"\\0\\" + PlatformSubkey(sysKind);
    RegistryKeyHandle key;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, key.Put()) == ERROR_SUCCESS;
}

}  // namespace

HRESULT RegisterTypeLibrary(const std::wstring& modulePath) noexcept try {
    ITypeLib* loaded = nullptr;
    HRESULT hr = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, &loaded);
    if (FAILED(hr)) return hr;
    const std::unique_ptr<ITypeLib, ReleaseInterface> library(loaded);
    // The registration APIs take writable strings, so both are passed as copies.
    std::vector<wchar_t> path(modulePath.begin(), modulePath.end());
    path.push_back(L'\0');
    const std::wstring folder = FolderOf(modulePath);
    std::vector<wchar_t> helpDir(folder.begin(), folder.end());
    helpDir.push_back(L'\0');
    return RegisterTypeLib(library.get(), path.data(), folder.empty() ? nullptr : helpDir.data());
} catch (...) {
    return com::ResultOfCurrentException();
}

HRESULT UnregisterTypeLibrary(SYSKIND sysKind) noexcept try {
    // Not every system's UnRegisterTypeLib reports a missing registration the same
    // way, so the registration is looked up first.
    if (!IsRegistered(sysKind)) return S_OK;
    return UnRegisterTypeLib(LIBID_TolvanDTMFRECOGNIZER2Lib, kTypeLibraryMajorVersion,
                             kTypeLibraryMinorVersion, LANG_NEUTRAL, sysKind);
} catch (...) {
    return com::ResultOfCurrentException();
}

}  // namespace dtmf::module

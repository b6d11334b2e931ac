/*
 * Tells whether the registry view of the other bitness holds an in-process server for a class, by
 * opening the class's InprocServer32 key there.
 */
#include "registry_views.h"

#include <windows.h>

#include "registry_key.h"

namespace dtmf::module {
namespace {

bool OtherViewExists() noexcept {
    // A 64-bit process implies 64-bit Windows, which has both views; a 32-bit one has them only
    // when it runs under WOW64.
    if (sizeof(void*) == 8) return true;
    BOOL underWow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &underWow64) && underWow64;
}

constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

}  // namespace

bool ClassRegisteredInOtherView(const std::wstring& classIdText) noexcept try {
    if (!OtherViewExists()) return false;
    const std::wstring serverKey = L"CLSID\\" + classIdText + L"\\InprocServer32";
    RegistryKeyHandle key;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, serverKey.c_str(), 0, KEY_QUERY_VALUE | kOtherView, key.Put()) ==
           ERROR_SUCCESS;
} catch (...) {
    // Keeping the shared entries is the safe answer when we cannot tell.
    return true;
}

}  // namespace dtmf::module

/*
 * Loads the built type library and registers it as two separate steps, keeping the result so that
 * the destructor unregisters only after success. Both removals use the same version, locale and
 * system kind, which together with the library's GUID name the registration.
 */
#include "type_library_registration.h"

#include "TolvanDTMFRecognizer2_h.h"
#include "com_ptr.h"
#include "type_info_cache.h"

#ifndef DTMF_TLB_PATH
#error "DTMF_TLB_PATH names the built type library"
#endif

namespace dtmf::com::test {
namespace {

constexpr WORD kMajorVersion = 2;
constexpr WORD kMinorVersion = 0;
#ifdef _WIN64
constexpr SYSKIND kSysKind = SYS_WIN64;
#else
constexpr SYSKIND kSysKind = SYS_WIN32;
#endif

}  // namespace

std::wstring TypeLibraryPath() {
    // Searching back from position 0 tests only the start: "/out/a.tlb" becomes "Z:/out/a.tlb",
    // while "C:/out/a.tlb" stays as it is.
    const std::string built = DTMF_TLB_PATH;
    // The build runs on the host; Wine shows the host's root as drive Z:.
    std::wstring path = built.rfind('/', 0) == 0 ? L"Z:" : L"";
    for (char c : built) {
        // Going through unsigned char keeps bytes above 127 from being sign-extended into wrong
        // wide characters.
        path.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
    return path;
}

void ForgetTypeLibrary() noexcept {
    // The result is ignored, because the library may not be registered at all.
    UnRegisterTypeLib(LIBID_TolvanDTMFRECOGNIZER2Lib, kMajorVersion, kMinorVersion, LOCALE_NEUTRAL, kSysKind);
    ReleaseTypeInfoCache();
}

TypeLibraryRegistration::TypeLibraryRegistration() noexcept {
    try {
        std::wstring path = TypeLibraryPath();
        ComPtr<ITypeLib> library;
        m_result = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.put());
        if (SUCCEEDED(m_result)) {
            m_result = RegisterTypeLib(library.get(), &path[0], nullptr);
        }
    } catch (...) {
        m_result = E_OUTOFMEMORY;
    }
}

TypeLibraryRegistration::~TypeLibraryRegistration() {
    if (SUCCEEDED(m_result)) {
        UnRegisterTypeLib(LIBID_TolvanDTMFRECOGNIZER2Lib, kMajorVersion, kMinorVersion, LOCALE_NEUTRAL,
                          kSysKind);
    }
}

}  // namespace dtmf::com::test

// The library's entry points. The SDK headers declare the exports without
// noexcept, so each one is a function-try-block instead: whatever goes wrong
// inside becomes an HRESULT before it can reach the caller.
#include <windows.h>

#include "TolvanDTMFRecognizer2_h.h"
#include "class_factory.h"
#include "exception_result.h"
#include "module_instance.h"
#include "module_lock.h"
#include "server_registration.h"
#include "type_info_cache.h"

namespace {

void TerminateModule() noexcept {
    dtmf::module::ReleaseClassFactory();
    dtmf::com::ReleaseTypeInfoCache();
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) noexcept {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            dtmf::module::SetModuleInstance(instance);
            DisableThreadLibraryCalls(instance);
            break;
        case DLL_PROCESS_DETACH:
            // At process exit (reserved != null) the system libraries the cached
            // objects live in may be gone already; only an unload releases them.
            if (reserved == nullptr) TerminateModule();
            break;
        default:
            break;
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) try {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    return dtmf::module::GetClassFactory(rclsid, riid, ppv);
} catch (...) {
    return dtmf::com::ResultOfCurrentException();
}

STDAPI DllCanUnloadNow() try { return dtmf::com::ModuleLockCount() == 0 ? S_OK : S_FALSE; } catch (...) {
    return dtmf::com::ResultOfCurrentException();
}

STDAPI DllRegisterServer() try { return dtmf::module::RegisterServer(); } catch (...) {
    return dtmf::com::ResultOfCurrentException();
}

STDAPI DllUnregisterServer() try { return dtmf::module::UnregisterServer(); } catch (...) {
    return dtmf::com::ResultOfCurrentException();
}

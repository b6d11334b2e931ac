// The DLL under test loaded into the test process, with its four exports.
#pragma once

#include <doctest.h>

#include <windows.h>
#include <objbase.h>

#include <string>

#include "module_under_test.h"

namespace dtmf::test {

// Loads the DLL for a test and gives it typed pointers to the exported entry points. The
// constructor resolves each one through Export, which ends the test on a missing name, so a
// finished object holds no null pointer. The pointers are valid only while the object lives,
// because its destructor releases the library. ApartmentScope is separate and ties COM
// initialisation of the thread to a scope.
class LoadedModule {
public:
    using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using PlainFunction = HRESULT(STDAPICALLTYPE*)();

    LoadedModule() {
        m_module = LoadLibraryW(kModuleUnderTest);
        REQUIRE(m_module != nullptr);
        GetClassObject = Export<GetClassObjectFunction>("DllGetClassObject");
        CanUnloadNow = Export<PlainFunction>("DllCanUnloadNow");
        RegisterServer = Export<PlainFunction>("DllRegisterServer");
        UnregisterServer = Export<PlainFunction>("DllUnregisterServer");
    }
    ~LoadedModule() { FreeLibrary(m_module); }
    // A copy would release the one library reference twice.
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    GetClassObjectFunction GetClassObject = nullptr;
    PlainFunction CanUnloadNow = nullptr;
    PlainFunction RegisterServer = nullptr;
    PlainFunction UnregisterServer = nullptr;

private:
    template <typename Function>
    Function Export(const char* name) {
        FARPROC address = GetProcAddress(m_module, name);
        INFO(std::string(name));
        // The cast gives doctest a plain bool to print instead of a function pointer.
        REQUIRE(static_cast<bool>(address));
        return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
    }

    HMODULE m_module = nullptr;
};

// COM initialised on the test's thread, as a single-threaded apartment.
class ApartmentScope {
public:
    // SUCCEEDED also accepts S_FALSE, COM's answer on a thread already in this mode; that call
    // needs its CoUninitialize too.
    ApartmentScope() { REQUIRE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    ~ApartmentScope() { CoUninitialize(); }
    ApartmentScope(const ApartmentScope&) = delete;
    ApartmentScope& operator=(const ApartmentScope&) = delete;
};

}  // namespace dtmf::test

// Registration of the type library the library carries as its TYPELIB resource.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

namespace dtmf::module {

// The SYSKIND this build's type library describes.
constexpr SYSKIND kOwnSysKind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
constexpr SYSKIND kOtherSysKind = sizeof(void*) == 8 ? SYS_WIN32 : SYS_WIN64;
constexpr WORD kTypeLibraryMajorVersion = 2;
constexpr WORD kTypeLibraryMinorVersion = 0;

// Loads the type library from the module's file and registers it, with the
// module's folder as help directory.
HRESULT RegisterTypeLibrary(const std::wstring& modulePath) noexcept;

// Unregisters version 2.0 for one SYSKIND. A library that is not registered for it
// is no failure, so that unregistering twice succeeds.
HRESULT UnregisterTypeLibrary(SYSKIND sysKind) noexcept;

}  // namespace dtmf::module

// Registration of the type library the library carries as its TYPELIB resource.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "version.h"

namespace dtmf::module {

// The SYSKIND this build's type library describes.
constexpr SYSKIND kOwnSysKind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
constexpr SYSKIND kOtherSysKind = sizeof(void*) == 8 ? SYS_WIN32 : SYS_WIN64;
constexpr WORD kTypeLibraryMajorVersion = DTMF_TYPE_LIBRARY_VERSION_MAJOR;
constexpr WORD kTypeLibraryMinorVersion = DTMF_TYPE_LIBRARY_VERSION_MINOR;

// Loads the type library from the module's file and registers it, with the
// module's folder as help directory.
HRESULT RegisterTypeLibrary(const std::wstring& modulePath) noexcept;

// Unregisters the library's version for one SYSKIND. A library that is not registered for it
// is no failure, so that unregistering twice succeeds.
HRESULT UnregisterTypeLibrary(SYSKIND sysKind) noexcept;

}  // namespace dtmf::module

// The library's own module handle, and what the loader gives for it: its path and
// its registry script resources.
#pragma once

#include <windows.h>

#include <string>

namespace dtmf::module {

void SetModuleInstance(HINSTANCE instance) noexcept;
HINSTANCE ModuleInstance() noexcept;

// The library's full path as GetModuleFileName reports it, of any length.
HRESULT GetModulePath(std::wstring& path) noexcept;

// The text of the REGISTRY resource `id`, decoded from UTF-8.
HRESULT LoadRegistryScriptResource(WORD id, std::wstring& script) noexcept;

}  // namespace dtmf::module

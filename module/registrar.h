// Reads the registry script and applies it below a root key. The root is a
// parameter so that a script can be applied to a scratch key as well as to
// HKEY_CLASSES_ROOT.
#pragma once

#include <windows.h>

#include <string_view>

#include "registry_tree.h"

namespace dtmf::module {

// A script that does not follow the grammar, or names a placeholder without a value.
constexpr HRESULT kInvalidRegistryScript = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_WIN32, ERROR_INVALID_DATA);

enum class ScriptAction { Register, Remove };

// Parses the script and fills in its placeholders; nothing is read or written.
HRESULT ReadRegistryScript(std::wstring_view script, const Substitutions& substitutions,
                           RegistryTree& tree) noexcept;

// Reads the script, then registers it (with removal on a part-way failure) or
// removes it. A script that cannot be read changes nothing.
HRESULT ApplyRegistryScript(HKEY root, std::wstring_view script, const Substitutions& substitutions,
                            ScriptAction action) noexcept;

}  // namespace dtmf::module

// A registry script with its placeholders filled in: the exact keys and values a
// registration writes and a removal deletes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "registry_script.h"

namespace dtmf::module {

struct RegistryValue {
    std::wstring name;
    std::wstring data;
};

struct RegistryKey {
    std::wstring name;
    bool forceRemove = false;
    bool noRemove = false;
    std::optional<std::wstring> defaultValue;
    std::vector<RegistryValue> values;
    std::vector<RegistryKey> subkeys;
};

using RegistryTree = std::vector<RegistryKey>;

// Placeholder name -> the text it stands for.
using Substitutions = std::map<std::wstring, std::wstring>;

// Fills in every placeholder. Gives nothing when the script names a placeholder
// without a value, or when a key name comes out empty or holding a backslash (which
// would address some other key than the one written). Throws only std::bad_alloc.
std::optional<RegistryTree> ResolveRegistryScript(const std::vector<ScriptKey>& keys,
                                                  const Substitutions& substitutions);

}  // namespace dtmf::module

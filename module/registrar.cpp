/*
 * Turns script text into registry changes in two stages: parsing and placeholder substitution
 * first build a complete tree in memory, and only then is that tree written or removed below the
 * root.
 */
#include "registrar.h"

#include <utility>

#include "registry_apply.h"
#include "exception_result.h"

namespace dtmf::module {

HRESULT ReadRegistryScript(std::wstring_view script, const Substitutions& substitutions,
                           RegistryTree& tree) noexcept try {
    // Emptied first, so that a failure or an exception leaves the caller with an empty tree.
    tree.clear();
    const ParsedScript parsed = ParseRegistryScript(script);
    if (!parsed.ok()) return kInvalidRegistryScript;
    std::optional<RegistryTree> resolved = ResolveRegistryScript(parsed.keys, substitutions);
    if (!resolved) return kInvalidRegistryScript;
    tree = std::move(*resolved);
    return S_OK;
} catch (...) {
    return com::ResultOfCurrentException();
}

HRESULT ApplyRegistryScript(HKEY root, std::wstring_view script, const Substitutions& substitutions,
                            ScriptAction action) noexcept {
    RegistryTree tree;
    // Removal needs the substitutions as well, since placeholders can stand in key and value
    // names.
    const HRESULT hr = ReadRegistryScript(script, substitutions, tree);
    if (FAILED(hr)) return hr;
    return action == ScriptAction::Register ? RegisterRegistryTree(root, tree)
                                            : RemoveRegistryTree(root, tree);
}

}  // namespace dtmf::module

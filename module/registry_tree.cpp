/*
 * Turns parsed script keys into plain strings by filling in the placeholders, and checks that the
 * resulting names can be used. Keys are resolved recursively, and a single unknown placeholder or
 * bad name rejects the whole script, so a caller never gets a partial tree.
 */
#include "registry_tree.h"

#include <utility>

namespace dtmf::module {
namespace {

constexpr wchar_t kKeySeparator = L'\\';

bool Resolve(const ScriptText& text, const Substitutions& substitutions, std::wstring& out) {
    out.clear();
    for (const ScriptText::Piece& piece : text.pieces) {
        if (!piece.isPlaceholder) {
            out += piece.text;
            continue;
        }
        const auto found = substitutions.find(piece.text);
        if (found == substitutions.end()) return false;
        // The substituted value is appended as it is and not scanned again, so percent signs or
        // quotes in it have no special meaning.
        out += found->second;
    }
    return true;
}

// An empty name would make the registry calls open the parent itself, and a backslash would
// address several levels through one entry, of which a removal would delete only the last.
bool IsUsableKeyName(const std::wstring& name) noexcept {
    return !name.empty() && name.find(kKeySeparator) == std::wstring::npos;
}

bool ResolveKey(const ScriptKey& source, const Substitutions& substitutions, RegistryKey& key) {
    // The name is checked after substitution, so a value with a backslash, such as a file path,
    // fails as a key name but is accepted as data.
    if (!Resolve(source.name, substitutions, key.name) || !IsUsableKeyName(key.name)) return false;
    key.forceRemove = source.forceRemove;
    key.noRemove = source.noRemove;
    if (source.defaultValue) {
        std::wstring data;
        if (!Resolve(*source.defaultValue, substitutions, data)) return false;
        key.defaultValue = std::move(data);
    }
    for (const ScriptValue& value : source.values) {
        RegistryValue resolved;
        // An empty value name would address the key's default value, which the script sets with an
        // equals sign after the key name instead.
        if (!Resolve(value.name, substitutions, resolved.name) || resolved.name.empty() ||
            !Resolve(value.data, substitutions, resolved.data)) {
            return false;
        }
        key.values.push_back(std::move(resolved));
    }
    for (const ScriptKey& subkey : source.subkeys) {
        RegistryKey resolved;
        if (!ResolveKey(subkey, substitutions, resolved)) return false;
        key.subkeys.push_back(std::move(resolved));
    }
    return true;
}

}  // namespace

std::optional<RegistryTree> ResolveRegistryScript(const std::vector<ScriptKey>& keys,
                                                  const Substitutions& substitutions) {
    RegistryTree tree;
    for (const ScriptKey& source : keys) {
        RegistryKey key;
        if (!ResolveKey(source, substitutions, key)) return std::nullopt;
        tree.push_back(std::move(key));
    }
    return tree;
}

}  // namespace dtmf::module

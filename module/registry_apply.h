// Writes a resolved registry script below a root key, or removes it again.
#pragma once

#include <windows.h>

#include "registry_tree.h"

namespace dtmf::module {

// Creates every key and value of the tree, deleting ForceRemove keys with all
// their contents first. Stops at the first failure and leaves what was written.
HRESULT WriteRegistryTree(HKEY root, const RegistryTree& tree) noexcept;

// Removes the tree depth first: every listed named value (a missing one is no
// failure), then every listed key that holds no subkeys any more. A missing key is
// skipped with everything below it; a key that still holds subkeys the tree does
// not list stays, with its default value; NoRemove keys always stay.
// Stops at the first failure.
HRESULT RemoveRegistryTree(HKEY root, const RegistryTree& tree) noexcept;

// WriteRegistryTree that, when it fails part-way, removes the tree again so that
// nothing stays half-written, and returns the write's failure.
HRESULT RegisterRegistryTree(HKEY root, const RegistryTree& tree) noexcept;

}  // namespace dtmf::module

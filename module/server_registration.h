// Self-registration of the library: the class keys from the embedded registry
// scripts (one per class), then the embedded type library.
#pragma once

#include <windows.h>

namespace dtmf::module {

HRESULT RegisterServer() noexcept;

// Removes the class keys of this bitness. The entries both bitnesses share (the
// ProgIDs and the type library) are removed only when the other bitness's view
// does not register the class too, so unregistering one build never breaks the other.
HRESULT UnregisterServer() noexcept;

}  // namespace dtmf::module

// The type information of the dual interfaces (IDTMFRecognizer2, IKeyDetector), shared by
// every object of the process for its IDispatch half. It comes from the registered type library, so late
// binding works only while the library is registered.
#pragma once

#include <windows.h>
#include <oaidl.h>

namespace dtmf::com {

// Writes the cached type information with one reference added, loading it on first
// use. A failure to load is returned and not remembered, so a library registered
// later is found by the next call.
HRESULT GetRecognizerTypeInfo(ITypeInfo** out) noexcept;
// The same for IKeyDetector.
HRESULT GetKeyDetectorTypeInfo(ITypeInfo** out) noexcept;

// Drops all cached type information; the module calls it when the process detaches.
void ReleaseTypeInfoCache() noexcept;

}  // namespace dtmf::com

// What a COM caller sees when an exception ends a call: every entry point of the
// component and of the library catches everything and answers with this, so that
// no exception crosses the COM boundary and the same failure gives the same code
// wherever it happens.
#pragma once

#include <windows.h>

#include <new>

namespace dtmf::com {

// Only valid inside a catch block: classifies the exception being handled.
inline HRESULT ResultOfCurrentException() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace dtmf::com

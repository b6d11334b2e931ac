// The description a refused call leaves for its caller: set as the thread's error
// information (what ISupportErrorInfo promises for the interface), which late binding
// turns into the EXCEPINFO a script shows.
#pragma once

#include <string>

#include <windows.h>

namespace dtmf::com {

// Sets the thread's error information (interface, source, description) and returns
// `failure`. When the error object cannot be made, the code still goes back unchanged.
HRESULT RefuseWith(HRESULT failure, REFIID iid, const wchar_t* source,
                   const std::wstring& description) noexcept;

}  // namespace dtmf::com

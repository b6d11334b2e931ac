// The braced text form of a GUID, as the registry holds class and library IDs.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <string>

namespace dtmf::module {

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" and its terminating null.
constexpr int kGuidTextCapacity = 39;

inline std::wstring GuidText(const GUID& guid) {
    wchar_t text[kGuidTextCapacity] = {};
    StringFromGUID2(guid, text, kGuidTextCapacity);
    return text;
}

}  // namespace dtmf::module

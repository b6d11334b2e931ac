// The other bitness's registry view. Under 64-bit Windows the class keys exist
// once per view, while ProgID and TypeLib keys are shared by both views.
#pragma once

#include <string>

namespace dtmf::module {

// True when the view of the other bitness registers an in-process server for the
// class. On 32-bit Windows there is no other view and the answer is false.
bool ClassRegisteredInOtherView(const std::wstring& classIdText) noexcept;

}  // namespace dtmf::module

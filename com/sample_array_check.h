// What SendArray may read from a client's safe array. The engine takes 16-bit
// samples in time order, so only a one-dimensional array of 2-byte integers is
// read; its elements are read whatever its lower bound, and never beyond them.
#pragma once

#include <cstdint>

#include <windows.h>
#include <oleauto.h>

namespace dtmf::com {

struct SampleArrayCheck {
    HRESULT refusal = S_OK;  // the client's answer when the array is refused
    std::int32_t count = 0;  // elements to read; 0 with S_OK means nothing to do
};

// Rules, in order:
// - a null array or one whose bounds cannot be read: nothing to do, S_OK;
// - more than one dimension: E_INVALIDARG (no time order can be read from it);
// - elements other than 2 bytes, or a recorded element type other than VT_I2 or
//   VT_UI2: DISP_E_TYPEMISMATCH (reading them as samples would overread or misread);
// - no elements: nothing to do, S_OK;
// - more elements than one engine call takes: E_INVALIDARG;
// - otherwise every element, from the one at the lower bound on.
SampleArrayCheck CheckSampleArray(SAFEARRAY* array) noexcept;

}  // namespace dtmf::com

/*
 * Decides whether a client's safe array can be read as 16-bit samples and how many it holds,
 * looking at its descriptor and never at its data.
 */
#include "sample_array_check.h"

#include <limits>

namespace dtmf::com {
namespace {
constexpr UINT kFirstDimension = 1;
constexpr UINT kSampleDimensions = 1;
constexpr UINT kSampleBytes = sizeof(std::int16_t);

bool HasSampleElements(SAFEARRAY* array) noexcept {
    if (SafeArrayGetElemsize(array) != kSampleBytes) {
        return false;
    }
    if ((array->fFeatures & FADF_HAVEVARTYPE) == 0) {
        return true;  // a bare descriptor of 2-byte elements is read as samples
    }
    VARTYPE type = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(array, &type))) {
        return false;
    }
    return type == VT_I2 || type == VT_UI2;
}
}  // namespace

SampleArrayCheck CheckSampleArray(SAFEARRAY* array) noexcept {
    LONG upper = 0;
    if (array == nullptr || FAILED(SafeArrayGetUBound(array, kFirstDimension, &upper))) {
        return {};
    }
    if (SafeArrayGetDim(array) != kSampleDimensions) {
        return {E_INVALIDARG, 0};
    }
    if (!HasSampleElements(array)) {
        return {DISP_E_TYPEMISMATCH, 0};
    }
    // The element count does not depend on the lower bound: an array with bounds 5 to 8 has 4
    // elements here.
    const ULONG elements = array->rgsabound[0].cElements;
    if (elements == 0) {
        return {};
    }
    // The count is returned as a signed 32-bit number; 2147483648 elements would turn negative in
    // the cast below.
    if (elements > static_cast<ULONG>(std::numeric_limits<std::int32_t>::max())) {
        return {E_INVALIDARG, 0};
    }
    return {S_OK, static_cast<std::int32_t>(elements)};
}

}  // namespace dtmf::com

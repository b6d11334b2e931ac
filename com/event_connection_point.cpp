/*
 * Binds the generic connection point to the recogniser's event interface and packs a symbol code
 * into the single argument of its event. FireRecognize owns the argument, and FireToSinks calls
 * back to refill it before each sink.
 */
#include "event_connection_point.h"

#include "TolvanDTMFRecognizer2_h.h"

namespace dtmf::com {
namespace {

constexpr DISPID kRecognizeDispId = 1;
constexpr UINT kRecognizeArgumentCount = 1;

// A sink's handler may have changed the argument; every sink gets the code afresh.
void SetSymbolArgument(VARIANT& argument, SymbolCode code) noexcept {
    if (argument.vt != VT_I2) {
        // Frees whatever a handler left, such as a string; a VT_I2 owns nothing and can simply be
        // overwritten.
        VariantClear(&argument);
    }
    argument.vt = VT_I2;
    argument.iVal = code;
}

}  // namespace

CProxy_IDTMFRecognizer2Events::CProxy_IDTMFRecognizer2Events(IUnknown* controlling) noexcept
    : DispatchConnectionPoint(controlling, DIID__IDTMFRecognizer2Events) {}

void CProxy_IDTMFRecognizer2Events::FireRecognize(SymbolCode code) noexcept {
    unique_variant argument;
    FireToSinks(kRecognizeDispId, argument.get(), kRecognizeArgumentCount,
                [code](VARIANT* arguments) noexcept {
                    SetSymbolArgument(*arguments, code);
                    return true;
                });
}

}  // namespace dtmf::com

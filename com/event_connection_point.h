// The connection point for the recogniser's outgoing _IDTMFRecognizer2Events dispinterface.
#pragma once

#include "dispatch_connection_point.h"
#include "dtmf/symbol.h"

namespace dtmf::com {

class CProxy_IDTMFRecognizer2Events final : public DispatchConnectionPoint {
public:
    // controlling: the owning object's controlling unknown (the outer object's when
    // aggregated); it outlives this connection point.
    explicit CProxy_IDTMFRecognizer2Events(IUnknown* controlling) noexcept;
    ~CProxy_IDTMFRecognizer2Events() = default;

    // Calls Recognize(code) on every connected sink, in slot order, and ignores
    // whatever the sinks answer.
    void FireRecognize(SymbolCode code) noexcept;
};

}  // namespace dtmf::com

// The connection point for the key detector's outgoing _IKeyDetectorEvents dispinterface.
#pragma once

#include "dispatch_connection_point.h"
#include "dtmf/key_detector.h"

namespace dtmf::com {

class KeyPressEvents final : public DispatchConnectionPoint {
public:
    // controlling: the owning object's unknown; it outlives this connection point.
    explicit KeyPressEvents(IUnknown* controlling) noexcept;
    ~KeyPressEvents() = default;

    // Calls KeyPressed(Key, StartSeconds, EndSeconds, Channel, Confidence) on every connected
    // sink, in slot order, and ignores whatever the sinks answer. Channel counts from 1 and
    // is the one the press was loudest on. A sink whose key text cannot be allocated (memory
    // ran out) is passed over.
    void FireKeyPressed(const KeyPress& press) noexcept;
};

}  // namespace dtmf::com

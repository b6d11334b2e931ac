// The reference count of one apartment-bound COM object. It is changed by plain
// increments, since every call arrives on the object's own thread.
#pragma once

#include <climits>

#include <windows.h>

namespace dtmf::com {

class ReferenceCount {
public:
    ULONG Increment() noexcept { return static_cast<ULONG>(++m_count); }

    // Returns the new count; 0 tells the caller to destroy the object. At that
    // moment the count jumps to a guard value, so references taken and dropped by
    // the teardown itself can never bring it to 0 a second time.
    ULONG Decrement() noexcept {
        if (--m_count != 0) {
            return static_cast<ULONG>(m_count);
        }
        m_count = kDestructionGuard;
        return 0;
    }

private:
    static constexpr LONG kDestructionGuard = LONG_MAX / 2;
    LONG m_count = 0;
};

}  // namespace dtmf::com

// Owning VARIANT: cleared (and whatever it holds released) when it goes.
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace dtmf::com {

class unique_variant {
public:
    unique_variant() noexcept { VariantInit(&m_value); }
    ~unique_variant() { reset(); }
    unique_variant(const unique_variant&) = delete;
    unique_variant& operator=(const unique_variant&) = delete;

    void reset() noexcept { VariantClear(&m_value); }

    // Clears first, so an out-parameter never leaks what was held.
    VARIANT* put() noexcept {
        reset();
        return &m_value;
    }

    VARIANT* get() noexcept { return &m_value; }
    const VARIANT* get() const noexcept { return &m_value; }
    VARIANT* operator->() noexcept { return &m_value; }
    const VARIANT* operator->() const noexcept { return &m_value; }

private:
    VARIANT m_value;
};

}  // namespace dtmf::com

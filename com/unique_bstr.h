// Owning BSTR: freed with SysFreeString when it goes.
#pragma once

#include <utility>

#include <windows.h>
#include <oleauto.h>

namespace dtmf::com {

class unique_bstr {
public:
    unique_bstr() noexcept = default;
    // Allocates a copy of text; get() is null when memory ran out.
    explicit unique_bstr(const wchar_t* text) noexcept : m_value(SysAllocString(text)) {}
    unique_bstr(unique_bstr&& other) noexcept : m_value(std::exchange(other.m_value, nullptr)) {}
    unique_bstr& operator=(unique_bstr&& other) noexcept {
        if (this != &other) {
            reset();
            m_value = std::exchange(other.m_value, nullptr);
        }
        return *this;
    }
    ~unique_bstr() { reset(); }
    unique_bstr(const unique_bstr&) = delete;
    unique_bstr& operator=(const unique_bstr&) = delete;

    void reset() noexcept { SysFreeString(std::exchange(m_value, nullptr)); }
    BSTR* put() noexcept {
        reset();
        return &m_value;
    }
    BSTR release() noexcept { return std::exchange(m_value, nullptr); }
    BSTR get() const noexcept { return m_value; }

private:
    BSTR m_value = nullptr;
};

}  // namespace dtmf::com

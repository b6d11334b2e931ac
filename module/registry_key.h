// Owns one open registry key handle.
#pragma once

#include <windows.h>

namespace dtmf::module {

class RegistryKeyHandle {
public:
    RegistryKeyHandle() noexcept = default;
    ~RegistryKeyHandle() { Reset(); }
    RegistryKeyHandle(const RegistryKeyHandle&) = delete;
    RegistryKeyHandle& operator=(const RegistryKeyHandle&) = delete;

    HKEY Get() const noexcept { return m_hKey; }
    explicit operator bool() const noexcept { return m_hKey != nullptr; }

    // Closes the key held, if any, and gives the slot to an API that opens one.
    HKEY* Put() noexcept {
        Reset();
        return &m_hKey;
    }

    void Reset() noexcept {
        if (m_hKey != nullptr) RegCloseKey(m_hKey);
        m_hKey = nullptr;
    }

private:
    HKEY m_hKey = nullptr;
};

}  // namespace dtmf::module

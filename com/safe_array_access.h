// Locks a safe array's data for direct reading for as long as it lives, so the
// array can be neither resized nor destroyed under the reader (a destroy attempt
// meanwhile fails with DISP_E_ARRAYISLOCKED).
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace dtmf::com {

class SafeArrayAccess {
public:
    explicit SafeArrayAccess(SAFEARRAY* array) noexcept : m_array(array) {
        m_status = SafeArrayAccessData(m_array, &m_data);
        if (FAILED(m_status)) {
            m_array = nullptr;
            m_data = nullptr;
        }
    }
    ~SafeArrayAccess() {
        if (m_array != nullptr) {
            SafeArrayUnaccessData(m_array);
        }
    }
    SafeArrayAccess(const SafeArrayAccess&) = delete;
    SafeArrayAccess& operator=(const SafeArrayAccess&) = delete;

    // The code of SafeArrayAccessData; data() is null unless it succeeded.
    HRESULT status() const noexcept { return m_status; }
    const void* data() const noexcept { return m_data; }

private:
    SAFEARRAY* m_array;
    void* m_data = nullptr;
    HRESULT m_status = E_UNEXPECTED;
};

}  // namespace dtmf::com

// Registers the built type library for as long as it lives, so that late binding
// finds it; the tests of the unregistered case remove it themselves.
#pragma once

#include <string>

#include <windows.h>
#include <oleauto.h>

namespace dtmf::com::test {

// The built .tlb as a Windows path.
std::wstring TypeLibraryPath();

// Removes any registration of the library and empties the process's cache of its
// type information, so the next dispatch call loads afresh.
void ForgetTypeLibrary() noexcept;

class TypeLibraryRegistration {
public:
    TypeLibraryRegistration() noexcept;
    ~TypeLibraryRegistration();
    TypeLibraryRegistration(const TypeLibraryRegistration&) = delete;
    TypeLibraryRegistration& operator=(const TypeLibraryRegistration&) = delete;

    HRESULT Result() const noexcept { return m_result; }

private:
    HRESULT m_result = E_UNEXPECTED;
};

}  // namespace dtmf::com::test

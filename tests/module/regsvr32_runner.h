// Runs Wine's own regsvr32 on a DLL, as an installer would, and reports its exit code.
#pragma once

#include <doctest.h>

#include <windows.h>

#include <string>

#include "child_process.h"

namespace dtmf::test {

enum class Registration { Register, Unregister };

// Which regsvr32: the one of the test's own bitness, or the 32-bit one of a
// 64-bit system (for the 32-bit DLL).
enum class Regsvr32Bitness { Own, ThirtyTwoOnSixtyFour };

inline DWORD RunRegsvr32(const std::wstring& dllPath, Registration action,
                         Regsvr32Bitness bitness = Regsvr32Bitness::Own) {
    wchar_t systemFolder[MAX_PATH] = {};
    const UINT length = bitness == Regsvr32Bitness::Own ? GetSystemDirectoryW(systemFolder, MAX_PATH)
                                                        : GetSystemWow64DirectoryW(systemFolder, MAX_PATH);
    REQUIRE(length > 0);
    std::wstring command = L"\"" + std::wstring(systemFolder) + L"\\regsvr32.exe\" /s ";
    if (action == Registration::Unregister) command += L"/u ";
    command += L"\"" + dllPath + L"\"";

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    REQUIRE(StartChildProcess(command, startup, FALSE, process));
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}

// The Windows form of a path ("Z:\dir\file"), as the DLL reports its own.
inline std::wstring FullPath(const std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, buffer, nullptr);
    REQUIRE(length > 0);
    REQUIRE(length < MAX_PATH);
    return std::wstring(buffer, length);
}

// Unregisters the DLL when the test ends, whatever happened in between.
class RegisteredScope {
public:
    explicit RegisteredScope(std::wstring dllPath, Regsvr32Bitness bitness = Regsvr32Bitness::Own)
        : m_path(std::move(dllPath)), m_bitness(bitness) {}
    ~RegisteredScope() { RunRegsvr32(m_path, Registration::Unregister, m_bitness); }
    RegisteredScope(const RegisteredScope&) = delete;
    RegisteredScope& operator=(const RegisteredScope&) = delete;

private:
    std::wstring m_path;
    Regsvr32Bitness m_bitness;
};

}  // namespace dtmf::test

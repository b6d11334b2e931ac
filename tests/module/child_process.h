// Starts a child process for a test. Under Wine a new process now and then dies during
// its start-up, before any of its own code runs, and CreateProcessW then fails with
// ERROR_INTERNAL_ERROR (about once in two thousand starts). That says nothing about the
// program started, so such a start is tried again. Any other failure, or one that
// persists, is reported with its error code and returns false.
#pragma once

#include <doctest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace dtmf::test {

inline bool StartChildProcess(const std::wstring& command, STARTUPINFOW& startup, BOOL inheritHandles,
                              PROCESS_INFORMATION& process) {
    constexpr int kAttempts = 5;
    DWORD error = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // CreateProcessW may write into the command line, so each attempt gets a fresh copy.
        std::vector<wchar_t> commandLine(command.begin(), command.end());
        commandLine.push_back(L'\0');
        if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, inheritHandles, 0, nullptr, nullptr,
                           &startup, &process))
            return true;
        error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR) break;
        Sleep(100);
    }
    MESSAGE("CreateProcessW failed with error " << error);
    return false;
}

}  // namespace dtmf::test

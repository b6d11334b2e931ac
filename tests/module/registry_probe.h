// Reading the registry back in tests, and a scratch key that tests may fill freely.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "wide_text.h"

namespace dtmf::test {

inline bool KeyExists(HKEY root, const std::wstring& path, REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A string value; name empty for the default value. Nothing when the key or value is missing.
inline std::optional<std::wstring> ReadString(HKEY root, const std::wstring& path,
                                              const std::wstring& name = L"", REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0;
    DWORD bytes = 0;
    const wchar_t* valueName = name.empty() ? nullptr : name.c_str();
    std::optional<std::wstring> result;
    if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        type == REG_SZ) {
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                             &bytes) == ERROR_SUCCESS) {
            result = std::wstring(buffer.data());
        }
    }
    RegCloseKey(key);
    return result;
}

inline void WriteString(HKEY root, const std::wstring& path, const std::wstring& name,
                        const std::wstring& data, DWORD options = REG_OPTION_NON_VOLATILE) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return;
    }
    const wchar_t* valueName = name.empty() ? nullptr : name.c_str();
    RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// The direct subkeys of a key, in the registry's order, comma-separated in UTF-8 so
// that doctest prints them. Nothing when the key is missing.
inline std::optional<std::string> SubkeyNames(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    std::string names;
    constexpr DWORD kMaxKeyNameLength = 256;  // registry key names are at most 255 characters
    wchar_t name[kMaxKeyNameLength];
    for (DWORD index = 0;; ++index) {
        DWORD length = kMaxKeyNameLength;
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names += (names.empty() ? "" : ",") + Utf8(std::wstring(name, length));
    }
    RegCloseKey(key);
    return names;
}

// HKEY_CURRENT_USER\Software\DtmfModuleTests\<process id>, empty at the start of
// each test and deleted with its contents afterwards.
class ScratchKey {
public:
    ScratchKey() {
        m_path = L"Software\\DtmfModuleTests\\" + std::to_wstring(GetCurrentProcessId());
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
        RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &m_hKey, nullptr);
    }
    ~ScratchKey() {
        if (m_hKey != nullptr) RegCloseKey(m_hKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
    }
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    HKEY Root() const { return m_hKey; }

    // The direct subkeys of `path` below the scratch key, in the registry's order.
    // Comma-separated in UTF-8, so that doctest prints them.
    std::string Subkeys(const std::wstring& path = L"") const {
        return SubkeyNames(m_hKey, path).value_or("");
    }

private:
    std::wstring m_path;
    HKEY m_hKey = nullptr;
};

}  // namespace dtmf::test

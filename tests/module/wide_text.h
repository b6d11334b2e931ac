// Wide strings as UTF-8, so that doctest can print them in its messages.
#pragma once

#include <windows.h>

#include <string>

namespace dtmf::test {

// Each conversion calls the API twice: with no output buffer to measure, then to fill a string of
// exactly that size.
inline std::string Utf8(const std::wstring& text) {
    // The API rejects an input length of zero, so empty text never reaches it.
    if (text.empty()) return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length,
                        nullptr, nullptr);
    return result;
}

inline std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // The length counts UTF-16 units, not characters: one four-byte UTF-8 sequence needs 2.
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
    return result;
}

}  // namespace dtmf::test

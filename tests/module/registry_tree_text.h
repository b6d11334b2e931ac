// A resolved registry tree as one line of text, for comparisons that print well:
// name, [F]orceRemove / [N]oRemove, ='default', {@value='data' subkeys}.
#pragma once

#include <string>

#include "registry_tree.h"
#include "wide_text.h"

namespace dtmf::test {

inline std::string Describe(const dtmf::module::RegistryKey& key) {
    std::string text = Utf8(key.name);
    if (key.forceRemove) text += "[F]";
    if (key.noRemove) text += "[N]";
    if (key.defaultValue) text += "='" + Utf8(*key.defaultValue) + "'";
    if (key.values.empty() && key.subkeys.empty()) return text;
    text += "{";
    const char* separator = "";
    for (const auto& value : key.values) {
        text += separator + ("@" + Utf8(value.name) + "='" + Utf8(value.data) + "'");
        separator = " ";
    }
    for (const auto& subkey : key.subkeys) {
        text += separator + Describe(subkey);
        separator = " ";
    }
    return text + "}";
}

inline std::string Describe(const dtmf::module::RegistryTree& tree) {
    std::string text;
    for (const auto& key : tree) text += (text.empty() ? "" : " ") + Describe(key);
    return text;
}

}  // namespace dtmf::test

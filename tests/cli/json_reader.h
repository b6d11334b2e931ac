// A small JSON reader, enough to check that dtmf2's documents parse and hold the right values.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli_test {

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    // Throws std::runtime_error when the member is missing.
    const JsonValue& operator[](const std::string& name) const;
    bool Has(const std::string& name) const { return members.count(name) != 0; }
};

// Parses one whole document (surrounding white space allowed); throws std::runtime_error.
JsonValue ParseJson(const std::string& document);

}  // namespace cli_test

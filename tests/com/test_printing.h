// Lets doctest show the vectors the tests compare (codes, call orders, cookies).
#pragma once

#include <sstream>
#include <vector>

#include <doctest.h>

namespace doctest {

template <typename T>
struct StringMaker<std::vector<T>> {
    static String convert(const std::vector<T>& values) {
        constexpr std::size_t kShown = 32;  // long sample buffers are cut short
        std::ostringstream text;
        text << '{';
        for (std::size_t i = 0; i < values.size() && i < kShown; ++i) {
            text << (i == 0 ? "" : ", ") << +values[i];
        }
        if (values.size() > kShown) {
            text << ", ... (" << values.size() << " in all)";
        }
        text << '}';
        return text.str().c_str();
    }
};

}  // namespace doctest

// A hash of values' bytes, so that a test can pin a long run of results to one
// recorded number and any change of a bit shows.
#pragma once

#include <cstdint>
#include <cstring>

namespace dtmf::test {

// 64-bit FNV-1a over the object representation of each value added.
struct Fnv1a {
    std::uint64_t hash = 14695981039346656037ull;
    template <typename T>
    void Add(const T& value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char b : bytes) {
            hash ^= b;
            hash *= 1099511628211ull;
        }
    }
};

}  // namespace dtmf::test

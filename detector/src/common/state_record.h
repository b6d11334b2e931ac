// The state of a detector's stages as bytes, for telling whether two detectors are in the same
// state: each stage appends every value its output to come depends on, in a fixed layout
// (floats by their bits, sequences after their lengths), so that two records are equal exactly
// when the values are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace dtmf::detail {

class StateRecord {
public:
    template <typename T>
    void Add(T value) {
        static_assert(std::is_arithmetic<T>::value || std::is_enum<T>::value, "plain values only");
        AddBytes(&value, sizeof(value));
    }
    template <typename T>
    void AddSequence(const T* values, std::size_t count) {
        static_assert(std::is_arithmetic<T>::value, "plain values only");
        Add(static_cast<std::uint64_t>(count));
        if (count > 0) AddBytes(values, count * sizeof(T));
    }
    template <typename Container>
    void AddSequence(const Container& values) {
        Add(static_cast<std::uint64_t>(values.size()));
        for (const auto value : values) Add(value);
    }

    void Clear() noexcept { m_bytes.clear(); }
    std::size_t Size() const noexcept { return m_bytes.size(); }
    const std::vector<unsigned char>& Bytes() const noexcept { return m_bytes; }
    bool operator==(const StateRecord& other) const noexcept { return m_bytes == other.m_bytes; }
    bool operator!=(const StateRecord& other) const noexcept { return !(*this == other); }

private:
    void AddBytes(const void* bytes, std::size_t count) {
        const std::size_t at = m_bytes.size();
        m_bytes.resize(at + count);
        std::memcpy(m_bytes.data() + at, bytes, count);
    }

    std::vector<unsigned char> m_bytes;
};

}  // namespace dtmf::detail

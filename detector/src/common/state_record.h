// The state of a detector's stages as bytes, for telling whether two detectors are in the same
// state: each stage appends every value its output to come depends on, in a fixed layout
// (floats by their bits, sequences after their lengths), so that two records are equal exactly
// when the values are. A stage says which members those are once (state_members.h), and
// AddState appends them from that list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "state_members.h"

namespace dtmf::detail {

class StateRecord;

// A type whose record is not its members' values as they are (a ring recorded in its order
// from the oldest) appends it itself.
template <class T, class = void>
struct HasOwnRecord : std::false_type {};
template <class T>
struct HasOwnRecord<T, std::void_t<decltype(std::declval<const T&>().Record(std::declval<StateRecord&>()))>>
    : std::true_type {};

// A contiguous sequence of plain values, appended in one piece.
template <class T, class = void>
struct IsPlainSequence : std::false_type {};
template <class T>
struct IsPlainSequence<T, std::void_t<decltype(std::declval<const T&>().data()), typename T::value_type>>
    : std::is_arithmetic<typename T::value_type> {};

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
    // A plain value as it is; an array or a container after its length, element by element; a
    // stage by the members of its state list, in order.
    template <typename T>
    void AddState(const T& value) {
        if constexpr (std::is_arithmetic<T>::value || std::is_enum<T>::value) {
            Add(value);
        } else if constexpr (std::is_array<T>::value) {
            Add(static_cast<std::uint64_t>(std::extent<T>::value));
            for (const auto& element : value) AddState(element);
        } else if constexpr (HasOwnRecord<T>::value) {
            // Its lists still say which members its record stands for.
            static_assert(HasMemberLists<T>::value && EveryMemberListed<T>(),
                          "a type with a record lists its members");
            value.Record(*this);
        } else if constexpr (IsPlainSequence<T>::value) {
            AddSequence(value.data(), value.size());
        } else if constexpr (HasMemberLists<T>::value) {
            std::apply([this](const auto&... members) { (this->AddState(members), ...); }, StateOf(value));
        } else {
            Add(static_cast<std::uint64_t>(value.size()));
            for (const auto& element : value) AddState(element);
        }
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

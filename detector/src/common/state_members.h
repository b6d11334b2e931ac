// Which of a stage's data members are its state, said once per stage and checked by the compiler.
//
// A stage lists each of its data members exactly once, in one of two static member templates
// that return std::tie of them (one definition for const and non-const objects):
//
//     friend struct StateAccess;
//     // What the output to come depends on: the record (state_record.h) holds these, in this order.
//     template <class Self>
//     static auto StateMembers(Self& self) { return std::tie(self.m_phase, self.m_pending); }
//     // Not state: settings fixed at construction, the same in every detector of one input;
//     // scratch emptied within each call; caches of what the settings give.
//     template <class Self>
//     static auto OtherMembers(Self& self) { return std::tie(self.m_factor, self.m_taps); }
//
// A stage all of whose members are state leaves OtherMembers out.
//
// Whenever a stage's state is taken (StateOf), the stage is bound to as many names as its two
// lists hold, which compiles only when that is the number of data members it has. A member
// added to a stage and to neither list therefore stops the build, with the compiler's message
// that the type "decomposes into" more elements than names were provided. That no member is
// listed twice in place of another the detector tests check (MembersOf).
//
// The binding needs every data member to be a direct member of the stage (or all of one base)
// and no anonymous union; it reaches private members as the friend StateAccess, which GCC,
// Clang and MSVC allow in C++17 too (a binding needs its members accessible, not public).
// A type whose definition the lists cannot join (the engine's run state, the public press) has
// them in a MemberLists specialisation instead.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace dtmf::detail {

template <std::size_t N>
using MemberCount = std::integral_constant<std::size_t, N>;

// The one friend a stage needs: it reads the stage's lists and binds its members.
struct StateAccess {
    template <class Self>
    static auto OwnState(Self& self) -> decltype(std::remove_const_t<Self>::StateMembers(self)) {
        return std::remove_const_t<Self>::StateMembers(self);
    }
    template <class Self>
    static auto OwnOthers(Self& self) -> decltype(std::remove_const_t<Self>::OtherMembers(self)) {
        return std::remove_const_t<Self>::OtherMembers(self);
    }

    // Every data member of `t` in the order declared. An error here ("decomposes into N
    // elements") means T has a data member in neither of its lists, or a list names one twice;
    // no overload, that T has more members than these go to.
    template <class T>
    static auto Bind(T& t, MemberCount<1>) {
        auto& [m0] = t;
        return std::tie(m0);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<2>) {
        auto& [m0, m1] = t;
        return std::tie(m0, m1);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<3>) {
        auto& [m0, m1, m2] = t;
        return std::tie(m0, m1, m2);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<4>) {
        auto& [m0, m1, m2, m3] = t;
        return std::tie(m0, m1, m2, m3);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<5>) {
        auto& [m0, m1, m2, m3, m4] = t;
        return std::tie(m0, m1, m2, m3, m4);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<6>) {
        auto& [m0, m1, m2, m3, m4, m5] = t;
        return std::tie(m0, m1, m2, m3, m4, m5);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<7>) {
        auto& [m0, m1, m2, m3, m4, m5, m6] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<8>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<9>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<10>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<11>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<12>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<13>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<14>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<15>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<16>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<17>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<18>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<19>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<20>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18,
                        m19);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<21>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19,
               m20] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18,
                        m19, m20);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<22>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20,
               m21] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18,
                        m19, m20, m21);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<23>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20,
               m21, m22] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18,
                        m19, m20, m21, m22);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<24>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20,
               m21, m22, m23] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18,
                        m19, m20, m21, m22, m23);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<25>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20,
               m21, m22, m23, m24] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18,
                        m19, m20, m21, m22, m23, m24);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<26>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20,
               m21, m22, m23, m24, m25] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18,
                        m19, m20, m21, m22, m23, m24, m25);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<27>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20,
               m21, m22, m23, m24, m25, m26] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18,
                        m19, m20, m21, m22, m23, m24, m25, m26);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<28>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20,
               m21, m22, m23, m24, m25, m26, m27] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18,
                        m19, m20, m21, m22, m23, m24, m25, m26, m27);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<29>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20,
               m21, m22, m23, m24, m25, m26, m27, m28] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18,
                        m19, m20, m21, m22, m23, m24, m25, m26, m27, m28);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<30>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20,
               m21, m22, m23, m24, m25, m26, m27, m28, m29] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18,
                        m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<31>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20,
               m21, m22, m23, m24, m25, m26, m27, m28, m29, m30] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18,
                        m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30);
    }
    template <class T>
    static auto Bind(T& t, MemberCount<32>) {
        auto& [m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18, m19, m20,
               m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31] = t;
        return std::tie(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15, m16, m17, m18,
                        m19, m20, m21, m22, m23, m24, m25, m26, m27, m28, m29, m30, m31);
    }
};

// A type's two lists: by default its own; a type with no member that is not state may leave
// OtherMembers out.
template <class T>
struct MemberLists {
    template <class Self>
    static auto State(Self& self) -> decltype(StateAccess::OwnState(self)) {
        return StateAccess::OwnState(self);
    }
    template <class Self>
    static auto Others(Self& self) {
        return OthersOrNone(self, 0);
    }

private:
    template <class Self>
    static auto OthersOrNone(Self& self, int) -> decltype(StateAccess::OwnOthers(self)) {
        return StateAccess::OwnOthers(self);
    }
    template <class Self>
    static std::tuple<> OthersOrNone(Self&, long) {
        return {};
    }
};

template <class T, class = void>
struct HasMemberLists : std::false_type {};
template <class T>
struct HasMemberLists<T, std::void_t<decltype(MemberLists<T>::State(std::declval<T&>()))>> : std::true_type {
};

template <class T>
constexpr std::size_t ListedMembers() {
    return std::tuple_size<decltype(MemberLists<T>::State(std::declval<T&>()))>::value +
           std::tuple_size<decltype(MemberLists<T>::Others(std::declval<T&>()))>::value;
}

// True where T has as many data members as its lists name; does not compile otherwise.
template <class T>
constexpr bool EveryMemberListed() {
    using Bound = decltype(StateAccess::Bind(std::declval<T&>(), MemberCount<ListedMembers<T>()>{}));
    return std::tuple_size<Bound>::value == ListedMembers<T>();
}

// The members of `object` its record holds, in their order.
template <class T>
auto StateOf(T& object) {
    using Type = std::remove_const_t<T>;
    static_assert(EveryMemberListed<Type>(), "every data member is in one of the two lists");
    return MemberLists<Type>::State(object);
}

template <class T>
auto OthersOf(T& object) {
    using Type = std::remove_const_t<T>;
    static_assert(EveryMemberListed<Type>(), "every data member is in one of the two lists");
    return MemberLists<Type>::Others(object);
}

// Every data member of `object`, in the order declared.
template <class T>
auto MembersOf(T& object) {
    return StateAccess::Bind(object, MemberCount<ListedMembers<std::remove_const_t<T>>()>{});
}

}  // namespace dtmf::detail

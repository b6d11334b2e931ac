// Split decoding joins two detectors where their state records are equal, so a record must
// change with every value it stands for. From detectors that have heard keys, these tests change
// one recorded value at a time, every member of every stage's state list down to the plain
// values, and check that the record changes; and that each stage's two lists name each of its
// data members once. (That a member in neither list stops the build, CMakeLists.txt shows with
// state_lists_fixture.cpp.)
#include <doctest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "common/state_record.h"
#include "dtmf/key_detector.h"
#include "key_signal.h"
#include "literal/core_state_record.h"
#include "literal/literal_detector.h"
#include "verified/input_rate/input_rate_detector.h"

namespace {

using dtmf::DetectorSettings;
using dtmf::RecognizerCore;
using dtmf::detail::HasMemberLists;
using dtmf::detail::InputRateDetector;
using dtmf::detail::LiteralDetector;
using dtmf::detail::MembersOf;
using dtmf::detail::OthersOf;
using dtmf::detail::SlidingWindow;
using dtmf::detail::StateOf;
using dtmf::detail::StateRecord;

// One change of one recorded value: `prepare` goes to both detectors compared (it gives an empty
// sequence an element whose members can then be changed), `change` to one of them.
template <class T>
struct Change {
    std::string where;
    std::function<void(T&)> prepare;
    std::function<void(T&)> change;
};

template <class T>
std::vector<Change<T>> ChangesOf();

template <class T, class = void>
struct IsSequence : std::false_type {};
template <class T>
struct IsSequence<T, std::void_t<typename T::value_type, decltype(std::declval<T&>().push_back(
                                                             std::declval<typename T::value_type>()))>>
    : std::true_type {};

template <class T>
struct IsFixedArray : std::is_array<T> {};
template <class E, std::size_t N>
struct IsFixedArray<std::array<E, N>> : std::true_type {};

template <class T>
struct DependentFalse : std::false_type {};

// The changes of a part of T reached by `reach`, which calls its argument on that part (or on
// each of them).
template <class T, class Part, class Reach>
void AddChangesOfPart(std::vector<Change<T>>& changes, const std::string& where, Reach reach) {
    for (Change<Part>& part : ChangesOf<Part>()) {
        Change<T> change;
        change.where = where + part.where;
        change.prepare = [reach, prepare = part.prepare](T& t) {
            if (prepare) reach(t, prepare);
        };
        change.change = [reach, apply = part.change](T& t) { reach(t, apply); };
        changes.push_back(std::move(change));
    }
}

template <class T, std::size_t... I>
void AddChangesOfMembers(std::vector<Change<T>>& changes, std::index_sequence<I...>) {
    using Members = decltype(StateOf(std::declval<T&>()));
    (AddChangesOfPart<T, std::remove_reference_t<std::tuple_element_t<I, Members>>>(
         changes, std::string(" ") + typeid(T).name() + "#" + std::to_string(I),
         [](T& t, const auto& apply) { apply(std::get<I>(StateOf(t))); }),
     ...);
}

template <class T>
void Bump(T& value) {
    if constexpr (std::is_same<T, bool>::value) {
        value = !value;
    } else if constexpr (std::is_floating_point<T>::value) {
        value = std::nextafter(value, static_cast<T>(INFINITY));
    } else if constexpr (std::is_enum<T>::value) {
        value = static_cast<T>(static_cast<std::underlying_type_t<T>>(value) ^ 1);
    } else {
        value = static_cast<T>(value ^ 1);
    }
}

template <class T>
std::vector<Change<T>> ChangesOf() {
    std::vector<Change<T>> changes;
    if constexpr (std::is_arithmetic<T>::value || std::is_enum<T>::value) {
        changes.push_back({"", {}, [](T& value) { Bump(value); }});
    } else if constexpr (std::is_same<T, SlidingWindow>::value) {
        // Recorded as the window it holds, not as its ring: a value comes in.
        changes.push_back(
            {" window", {}, [](T& window) { window.Push(window.Data()[window.Size() - 1] + 1.0f); }});
    } else if constexpr (std::is_same<T, RecognizerCore>::value) {
        // Recorded by its run state, which its own table has: the stream moves on.
        changes.push_back({" recogniser", {}, [](T& core) {
                               const std::vector<std::int16_t> block(400, 1000);
                               core.PushBlock(block.data(), static_cast<std::int32_t>(block.size()));
                           }});
    } else if constexpr (IsFixedArray<T>::value) {
        using Element = std::remove_reference_t<decltype(std::declval<T&>()[0])>;
        AddChangesOfPart<T, Element>(changes, "[*]", [](T& array, const auto& apply) {
            for (auto& element : array) apply(element);
        });
    } else if constexpr (HasMemberLists<T>::value) {
        using Members = decltype(StateOf(std::declval<T&>()));
        AddChangesOfMembers<T>(changes, std::make_index_sequence<std::tuple_size<Members>::value>());
    } else if constexpr (IsSequence<T>::value) {
        using Element = typename T::value_type;
        changes.push_back({" length", {}, [](T& sequence) {
                               if constexpr (std::is_default_constructible<Element>::value) {
                                   sequence.push_back(sequence.empty() ? Element{} : sequence.back());
                               } else {
                                   REQUIRE_FALSE(sequence.empty());
                                   sequence.push_back(sequence.back());
                               }
                           }});
        std::vector<Change<Element>> parts = ChangesOf<Element>();
        for (Change<Element>& part : parts) {
            Change<T> change;
            change.where = "[*]" + part.where;
            change.prepare = [prepare = part.prepare](T& sequence) {
                if constexpr (std::is_default_constructible<Element>::value) {
                    if (sequence.empty()) sequence.push_back(Element{});
                }
                REQUIRE_FALSE(sequence.empty());
                if (prepare)
                    for (auto& element : sequence) prepare(element);
            };
            change.change = [apply = part.change](T& sequence) {
                for (auto& element : sequence) apply(element);
            };
            changes.push_back(std::move(change));
        }
    } else {
        static_assert(DependentFalse<T>::value, "a way to change a recorded value of this type");
    }
    return changes;
}

// Every change of T's state changes its record, and two detectors made alike record alike.
template <class T>
void CheckEveryChangeIsRecorded(const std::function<std::unique_ptr<T>()>& make,
                                const std::function<void(T&, StateRecord&)>& record) {
    const auto recorded = [&](T& t) {
        StateRecord bytes;
        record(t, bytes);
        return bytes;
    };
    {
        const std::unique_ptr<T> a = make();
        const std::unique_ptr<T> b = make();
        REQUIRE(recorded(*a) == recorded(*b));
    }
    const std::vector<Change<T>> changes = ChangesOf<T>();
    REQUIRE(changes.size() > 1);
    for (const Change<T>& change : changes) {
        INFO(change.where);
        const std::unique_ptr<T> same = make();
        const std::unique_ptr<T> changed = make();
        if (change.prepare) {
            change.prepare(*same);
            change.prepare(*changed);
        }
        change.change(*changed);
        CHECK(recorded(*same) != recorded(*changed));
    }
}

template <class Tuple>
std::vector<const void*> AddressesIn(const Tuple& members) {
    std::vector<const void*> addresses;
    std::apply([&](const auto&... member) { (addresses.push_back(std::addressof(member)), ...); }, members);
    std::sort(addresses.begin(), addresses.end());
    return addresses;
}

// Each data member of `t`, and of every stage in its state, is in exactly one of its lists.
template <class T>
void CheckListedOnce(const T& t) {
    if constexpr (IsFixedArray<T>::value) {
        for (const auto& element : t) CheckListedOnce(element);
    } else if constexpr (HasMemberLists<T>::value) {
        std::vector<const void*> listed = AddressesIn(std::tuple_cat(StateOf(t), OthersOf(t)));
        std::sort(listed.begin(), listed.end());
        INFO(typeid(T).name());
        CHECK(listed == AddressesIn(MembersOf(t)));
        std::apply([](const auto&... member) { (CheckListedOnce(member), ...); }, StateOf(t));
    } else if constexpr (IsSequence<T>::value) {
        for (const auto& element : t) CheckListedOnce(element);
    }
}

// A detector that has heard two keys and is inside a third, so that the runs, checks and presses
// held have values.
template <class Detector>
std::unique_ptr<Detector> Heard(DetectorSettings settings, std::int64_t frames) {
    dtmf_test::SignalShape shape;
    shape.rate = settings.rate;
    shape.channels = settings.channels;
    shape.noiseDbfs = -50.0;
    const dtmf_test::KeySignal signal = dtmf_test::MakeKeySignal("5#9", {80.0}, {60.0}, shape, 40.0);
    auto detector = std::make_unique<Detector>(settings);
    const auto elements =
        std::min<std::size_t>(signal.samples.size(), static_cast<std::size_t>(frames * settings.channels));
    std::vector<dtmf::KeyPress> presses;
    for (std::size_t at = 0; at < elements; at += 333) {
        REQUIRE(detector->Push(signal.samples.data() + at, std::min<std::size_t>(333, elements - at),
                               presses) == dtmf::DetectorStatus::Ok);
    }
    return detector;
}

void RecordDetector(dtmf::detail::ModeDetector& detector, StateRecord& record) {
    detector.RecordState(record);
}

TEST_CASE("a change of any recorded value of the verified detector changes its record") {
    struct Case {
        const char* what;
        std::int32_t rate;
        std::int32_t channels;
        bool recallFirst;
    };
    const Case cases[] = {
        {"mono at 8000 Hz", 8000, 1, false},
        {"stereo, both channels heard, at 8000 Hz", 8000, 2, false},
        {"mono at 48000 Hz, decimated", 48000, 1, false},
        {"mono with the probes off nominal", 8000, 1, true},
    };
    for (const Case& c : cases) {
        INFO(c.what);
        DetectorSettings settings;
        settings.rate = c.rate;
        settings.channels = c.channels;
        settings.recallFirst = c.recallFirst;
        const std::int64_t frames = c.rate * 33 / 100;
        const auto make = [&] { return Heard<InputRateDetector>(settings, frames); };
        CheckEveryChangeIsRecorded<InputRateDetector>(make, RecordDetector);
        CheckListedOnce(*make());
    }
}

TEST_CASE(
    "a change of any recorded value of the literal detector or the recogniser's run state changes its "
    "record") {
    for (const std::int32_t channels : {1, 2}) {
        CAPTURE(channels);
        DetectorSettings settings;
        settings.mode = dtmf::DetectorMode::Literal;
        settings.channels = channels;
        const auto make = [&] { return Heard<LiteralDetector>(settings, 2500); };
        CheckEveryChangeIsRecorded<LiteralDetector>(make, RecordDetector);
        CheckListedOnce(*make());

        const auto makeRunState = [&] {
            auto state = std::make_unique<RecognizerCore::RunState>();
            RecognizerCore core;
            core.SetFormatArray(8000, channels);
            core.StartRecognizeAt(0);
            const std::vector<std::int16_t> block(channels * 1000, 300);
            core.PushBlock(block.data(), static_cast<std::int32_t>(block.size()));
            core.CaptureRunState(*state);
            return state;
        };
        CheckEveryChangeIsRecorded<RecognizerCore::RunState>(
            makeRunState, [](const RecognizerCore::RunState& state, StateRecord& record) {
                dtmf::detail::RecordCoreState(state, record);
            });
        CheckListedOnce(*makeRunState());
    }
}

}  // namespace

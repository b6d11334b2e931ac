/*
 * Turns the decoder's key events into the Press records that Python sees, and gives those records
 * their Python behaviour. PressOf copies an event into a Press, and the class binding exposes its
 * fields read-only. Equality compares the C++ fields, while hashing and pickling both go through
 * one tuple of Python values, so a new field has to be added to each of these as well as to the
 * dictionary and the text form.
 */
#include "presses.h"

#include <pybind11/stl.h>

#include <cstdio>
#include <string>
#include <tuple>

namespace py = pybind11;

namespace dtmf_python {
namespace {

// Used for equality only, so the floating-point fields are compared exactly, with no tolerance.
// Two presses that differ just in their channels are unequal.
auto Fields(const Press& press) {
    return std::make_tuple(press.key, press.start, press.end, press.rowLevelDb, press.columnLevelDb,
                           press.confidence, press.channel, press.channels);
}

// Pickled states: the six fields before presses carried their channels, and all eight.
constexpr std::size_t kOldStateSize = 6;
// Must equal the number of values State returns, or presses pickled by this module could not be
// loaded again.
constexpr std::size_t kStateSize = 8;

// The fixed part is formatted into a bounded buffer, and the channels, whose number varies, are
// appended to a string afterwards. One channel gives "channels=(0,))" and two give
// "channels=(0,1))".
std::string Repr(const Press& press) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Press(key='%c', start=%.4f, end=%.4f, row_level_db=%.1f, column_level_db=%.1f, "
                  "confidence=%.3f, channel=%d, channels=(",
                  press.key, press.start, press.end, static_cast<double>(press.rowLevelDb),
                  static_cast<double>(press.columnLevelDb), static_cast<double>(press.confidence),
                  static_cast<int>(press.channel));
    std::string repr = text;
    for (const std::int32_t channel : press.channels) repr += std::to_string(channel) + ",";
    if (press.channels.size() > 1) repr.pop_back();  // a tuple of one keeps its comma
    return repr + "))";
}

// The cast of a vector yields a Python list, which is then made a tuple: a list could not be
// hashed, and State is hashed as a whole.
py::tuple ChannelTuple(const Press& press) { return py::tuple(py::cast(press.channels)); }

// The fields as Python values, hashable: what a press is pickled as.
py::tuple State(const Press& press) {
    // The order here is the pickle format: the unpickling function in BindPress reads the same
    // positions by index. Append new fields at the end, so that older states still load.
    return py::make_tuple(std::string(1, press.key), press.start, press.end, press.rowLevelDb,
                          press.columnLevelDb, press.confidence, press.channel, ChannelTuple(press));
}

}  // namespace

// The event holds its channels in its own form; HeardOn turns them into the list that Press keeps.
Press PressOf(const dtmf2::KeyEvent& event) {
    Press press;
    press.key = event.key;
    press.start = event.start;
    press.end = event.end;
    press.rowLevelDb = event.rowLevelDb;
    press.columnLevelDb = event.columnLevelDb;
    press.confidence = event.confidence;
    press.channel = event.channel;
    press.channels = dtmf2::HeardOn(event);
    return press;
}

// Python dictionaries keep insertion order, so the order of these assignments is the order the
// caller sees. The key is made a one-character string, as in the key property.
py::dict PressDict(const Press& press) {
    py::dict fields;
    fields["key"] = std::string(1, press.key);
    fields["start"] = press.start;
    fields["end"] = press.end;
    fields["row_level_db"] = press.rowLevelDb;
    fields["column_level_db"] = press.columnLevelDb;
    fields["confidence"] = press.confidence;
    fields["channel"] = press.channel;
    fields["channels"] = ChannelTuple(press);
    return fields;
}

// The fields are read-only because a press can be a dictionary key or set member: changing one
// after hashing would lose it there. Equal presses hash alike since State covers the same fields
// as Fields.
void BindPress(py::module_& module) {
    py::class_<Press>(module, "Press", "One key press and where it lay in the input.")
        .def_property_readonly(
            "key", [](const Press& press) { return std::string(1, press.key); },
            "The key: one of 0-9 * # A-D.")
        .def_readonly("start", &Press::start, "Start of the press in seconds from the first sample.")
        .def_readonly("end", &Press::end, "End of the press in seconds from the first sample.")
        .def_readonly("row_level_db", &Press::rowLevelDb,
                      "Level of the row (low) tone in dB relative to 16-bit full scale; 0.0 where "
                      "the mode measures none (literal).")
        .def_readonly("column_level_db", &Press::columnLevelDb,
                      "Level of the column (high) tone in dB relative to 16-bit full scale; 0.0 "
                      "where the mode measures none.")
        .def_readonly("confidence", &Press::confidence,
                      "Share (0..1) of the press's telephone-band energy at its two tones; 0.0 "
                      "where the mode measures none.")
        .def_readonly("channel", &Press::channel,
                      "The channel the press was heard on, counted from 0 (0 for mono, with "
                      "mix_channels=True and in literal mode): where its tones were loudest when "
                      "it was heard on several.")
        .def_property_readonly("channels", &ChannelTuple,
                               "Every channel the press was heard on, counted from 0, ascending: "
                               "(0, 1) for a key heard on both channels of stereo, as when a source "
                               "was copied to both or a line echoes it.")
        .def("__repr__", &Repr)
        .def("_asdict", &PressDict, "The fields by name, in order (as a named tuple's _asdict()).")
        .def("to_dict", &PressDict, "The fields by name, in order: the same as _asdict().")
        .def("__eq__", [](const Press& a, const Press& b) { return Fields(a) == Fields(b); })
        .def("__hash__", [](const Press& press) { return py::hash(State(press)); })
        .def(py::pickle(&State, [](const py::tuple& state) {
            // The length alone tells the two formats apart. Any other length is refused before the
            // positions are read.
            if (state.size() != kStateSize && state.size() != kOldStateSize)
                throw py::value_error("Press: bad pickled state");
            Press press;
            // State stored the key as a one-character string, which is what the cast to char
            // expects.
            press.key = state[0].cast<char>();
            press.start = state[1].cast<double>();
            press.end = state[2].cast<double>();
            press.rowLevelDb = state[3].cast<float>();
            press.columnLevelDb = state[4].cast<float>();
            press.confidence = state[5].cast<float>();
            // A six-field state leaves the defaults of Press in place: channel 0 and the channel
            // list (0,).
            if (state.size() == kStateSize) {
                press.channel = state[6].cast<std::int32_t>();
                press.channels = state[7].cast<std::vector<std::int32_t>>();
            }
            return press;
        }));
}

}  // namespace dtmf_python

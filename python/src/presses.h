// The press record the module hands to Python.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <vector>

#include "decoding/key_event.h"

namespace dtmf_python {

struct Press {
    char key = '?';
    double start = 0.0;  // seconds from the first sample
    double end = 0.0;
    // Levels of the two tones (dB relative to 16-bit full scale) and the share of the press's
    // energy at them; 0 where the mode measures none.
    float rowLevelDb = 0.0f;
    float columnLevelDb = 0.0f;
    float confidence = 0.0f;
    // Where it was heard, channels counted from 0 as in the C++ interface: the loudest channel,
    // and every channel it was heard on, ascending.
    std::int32_t channel = 0;
    std::vector<std::int32_t> channels{0};
};

// The event as the module's record: the tool's fields, channels among the input's.
Press PressOf(const dtmf2::KeyEvent& event);

void BindPress(pybind11::module_& module);

// The press's fields by name, in their order, as Python values: what _asdict() gives.
pybind11::dict PressDict(const Press& press);

}  // namespace dtmf_python

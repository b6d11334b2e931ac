// The press record the module hands to Python.
#pragma once

#include <pybind11/pybind11.h>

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
};

void BindPress(pybind11::module_& module);

}  // namespace dtmf_python

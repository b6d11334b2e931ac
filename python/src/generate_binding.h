// dtmf.generate: key sequences synthesised as `dtmf2 generate` does, as a NumPy array.
#pragma once

#include <pybind11/pybind11.h>

namespace dtmf_python {

void BindGenerate(pybind11::module_& module);

}  // namespace dtmf_python

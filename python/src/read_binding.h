// dtmf.read: the 16-bit samples of an audio file as dtmf2 reads them, for plots and checks.
#pragma once

#include <pybind11/pybind11.h>

namespace dtmf_python {

void BindRead(pybind11::module_& module);

}  // namespace dtmf_python

// dtmf.decode: a file decoded by the same code, with the same settings, as `dtmf2 decode`.
#pragma once

#include <pybind11/pybind11.h>

namespace dtmf_python {

void BindDecode(pybind11::module_& module);

}  // namespace dtmf_python

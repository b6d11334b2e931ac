// dtmf.Detector: the verifying key detector (or the component's literal behaviour) for blocks
// of NumPy samples.
#pragma once

#include <pybind11/pybind11.h>

namespace dtmf_python {

void BindDetector(pybind11::module_& module);

}  // namespace dtmf_python

// The extension module dtmf._dtmf; the package dtmf re-exports it.
#include <pybind11/pybind11.h>

#include "capture_binding.h"
#include "decode_binding.h"
#include "detector_binding.h"
#include "errors.h"
#include "generate_binding.h"
#include "presses.h"
#include "read_binding.h"

// Press is bound ahead of the functions because pybind11 writes a signature when it is defined: a
// binding that mentions Press before its registration would show the C++ type name in its
// docstring.
PYBIND11_MODULE(_dtmf, module) {
    module.doc() = "DTMF key detection for 16-bit audio: the native part of the package dtmf.";
    module.attr("__version__") = DTMF_VERSION;
    dtmf_python::RegisterExceptionTranslators();
    dtmf_python::BindPress(module);
    dtmf_python::BindDetector(module);
    dtmf_python::BindDecode(module);
    dtmf_python::BindCapture(module);
    dtmf_python::BindGenerate(module);
    dtmf_python::BindRead(module);
}

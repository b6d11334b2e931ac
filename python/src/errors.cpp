#include "errors.h"

#include <pybind11/pybind11.h>
#include <unistd.h>

#include <cerrno>

#include "audio/audio_input.h"

namespace py = pybind11;

namespace dtmf_python {

void ThrowFileError(const std::string& path, const std::string& message, const py::object& partial,
                    bool onDisk) {
    int code = EIO;
    if (onDisk && ::access(path.c_str(), R_OK) != 0) code = errno;
    // OSError's constructor picks the subclass (FileNotFoundError, ...) from the errno.
    const py::object error = py::reinterpret_steal<py::object>(
        PyObject_CallFunction(PyExc_OSError, "isO", code, message.c_str(),
                              py::bytes(path).attr("decode")("utf-8", "surrogateescape").ptr()));
    if (!error) throw py::error_already_set();
    error.attr("partial") = partial;
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

void RegisterExceptionTranslators() {
    // Bindings catch InputError where they know the file; one that escapes still becomes an
    // OSError rather than a RuntimeError.
    py::register_exception_translator([](std::exception_ptr pending) {
        try {
            if (pending) std::rethrow_exception(pending);
        } catch (const dtmf2::InputError& error) {
            PyErr_SetString(PyExc_OSError, error.what());
        }
    });
}

}  // namespace dtmf_python

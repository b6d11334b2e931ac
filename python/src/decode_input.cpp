/*
 * Sorts out what a Python caller passed as audio: a name to open, or contents already in memory.
 * InputOf decides this with the interpreter held and keeps a view of any contents; OpenInput later
 * turns the outcome into an audio source from plain C++ data alone.
 */
#include "decode_input.h"

#include <cstring>

namespace py = pybind11;

namespace dtmf_python {
namespace {

std::string TypeName(const py::handle& object) {
    return py::type::handle_of(object).attr("__name__").cast<std::string>();
}

bool HoldsNul(const py::handle& bytes) {
    // The macros do not check the type, so the caller must have made sure that this is a bytes
    // object. Empty bytes hold no NUL and so count as a path.
    return std::memchr(PyBytes_AS_STRING(bytes.ptr()), '\0',
                       static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.ptr()))) != nullptr;
}

}  // namespace

std::string FileSystemName(const py::handle& name) {
    return py::module_::import("os").attr("fsencode")(name).cast<std::string>();
}

Input InputOf(const py::object& source) {
    Input input;
    const bool isBytes = py::isinstance<py::bytes>(source);
    if (isBytes && HoldsNul(source)) {
        input.contents = source;
    } else if (isBytes || py::isinstance<py::str>(source) || py::hasattr(source, "__fspath__")) {
        input.path = FileSystemName(source);
        if (input.path.find('\0') != std::string::npos) throw py::value_error("embedded null byte in path");
        input.name = input.path;
        return input;
    } else if (PyObject_CheckBuffer(source.ptr()) != 0) {
        input.contents = source;
    } else if (py::hasattr(source, "read")) {
        input.contents = source.attr("read")();
        if (PyObject_CheckBuffer(input.contents.ptr()) == 0) {
            throw py::type_error("the file object's read() must return bytes (open it in binary mode), not " +
                                 TypeName(input.contents));
        }
        const py::object name = py::getattr(source, "name", py::none());
        // A file opened from a descriptor has a number as its name, and a BytesIO has none; both
        // end up as "<bytes>" below.
        if (py::isinstance<py::str>(name) || py::isinstance<py::bytes>(name))
            input.name = FileSystemName(name);
    } else {
        throw py::type_error(
            "path must be str, bytes, os.PathLike, a bytes-like object or a binary file object, not " +
            TypeName(source));
    }
    input.inMemory = true;
    if (input.name.empty()) input.name = "<bytes>";
    input.bytes = py::reinterpret_borrow<py::buffer>(input.contents).request();
    return input;
}

std::unique_ptr<dtmf2::AudioSource> OpenInput(const Input& input, std::int32_t channel) {
    if (!input.inMemory) return dtmf2::OpenAudioFile(input.path, channel);
    // The buffer's size counts elements, not bytes: 1000 items of 2 bytes make 2000.
    const auto size = static_cast<std::size_t>(input.bytes->size * input.bytes->itemsize);
    return dtmf2::OpenAudioBuffer(input.bytes->ptr, size, channel);
}

}  // namespace dtmf_python

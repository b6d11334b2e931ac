// Python exceptions for the module's failures, so that no C++ exception reaches the interpreter
// as anything but a documented Python one.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace dtmf_python {

// Throws OSError(errno, message, path) into the interpreter. The errno is the system's when the
// file cannot be reached at all (so FileNotFoundError, PermissionError, ...), EIO otherwise.
// `partial`, when not None, becomes the exception's attribute of that name: what was decoded
// before the failure. A file read from memory (`onDisk` false) is always EIO.
[[noreturn]] void ThrowFileError(const std::string& path, const std::string& message,
                                 const pybind11::object& partial, bool onDisk = true);

// Registers the translators for exceptions that may escape a binding unhandled.
void RegisterExceptionTranslators();

}  // namespace dtmf_python

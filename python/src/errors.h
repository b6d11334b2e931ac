// Python exceptions for the module's failures, so that no C++ exception reaches the interpreter
// as anything but a documented Python one.
#pragma once

#include <string>

namespace dtmf_python {

// Raises OSError(errno, message, path) in the interpreter and returns; the caller then throws
// pybind11::error_already_set to unwind. The errno is the system's when the file cannot be
// reached at all (so FileNotFoundError, PermissionError, ...), EIO otherwise.
[[noreturn]] void ThrowFileError(const std::string& path, const std::string& message);

// Registers the translators for exceptions that may escape a binding unhandled.
void RegisterExceptionTranslators();

}  // namespace dtmf_python

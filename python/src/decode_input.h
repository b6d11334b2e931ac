// What dtmf.decode and dtmf.read are given: a file by name, or the contents of one in memory.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "audio/audio_input.h"

namespace dtmf_python {

struct Input {
    std::string path;  // the file name as the system spells it; empty for contents
    std::string name;  // how results and errors name it (system spelling)
    bool inMemory = false;
    // The contents, held (and so unchanged in size) while the input lives; made and released
    // with the interpreter held.
    pybind11::object contents;
    std::optional<pybind11::buffer_info> bytes;
};

// The name as the system spells it: os.fsencode of str, bytes or os.PathLike.
std::string FileSystemName(const pybind11::handle& name);

// Bytes holding a NUL are a file's contents (every audio container's header holds one, and no
// path can), other bytes a path as os.fsencode gives it, as are str and os.PathLike; other
// buffers (bytearray, memoryview) are contents, and so is what a binary file object's read()
// returns. Raises ValueError for a path holding a NUL, as open() does, and TypeError for
// anything else.
Input InputOf(const pybind11::object& source);

// Opens the input as dtmf2 opens a file (`channel` from 1, 0: all); throws dtmf2::InputError.
// Needs no interpreter.
std::unique_ptr<dtmf2::AudioSource> OpenInput(const Input& input, std::int32_t channel);

}  // namespace dtmf_python

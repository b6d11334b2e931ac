/*
 * Reads a whole audio file, or its contents from memory, into a NumPy array and returns it with
 * the sample rate. The source is resolved while the interpreter lock is held, the samples are read
 * into a vector without it, and the array is made once the lock is back. A failure during reading
 * is carried out of the unlocked part as text and raised afterwards.
 */
#include "read_binding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decode_input.h"
#include "errors.h"

namespace py = pybind11;

namespace dtmf_python {
namespace {

// Counts interleaved elements, not frames: 65536 elements are 32768 frames of stereo.
constexpr std::size_t kElementsPerRead = 1 << 16;

py::tuple Read(const py::object& source, const std::optional<std::int32_t>& channel) {
    const Input input = InputOf(source);
    // Callers count channels from 1, which leaves 0 free to tell OpenInput that none was picked.
    if (channel && *channel < 1)
        throw py::value_error("channel counts from 1, not " + std::to_string(*channel));
    std::vector<std::int16_t> elements;
    std::int32_t rate = 0;
    std::int32_t channels = 1;
    std::string failure;
    {
        const py::gil_scoped_release released;
        // Raising a Python exception needs the interpreter lock, so the handlers only keep the
        // message, and ThrowFileError runs after this scope has ended.
        try {
            const auto audio = OpenInput(input, channel.value_or(0));
            rate = audio->Rate();
            channels = audio->Channels();
            // The declared length only saves reallocations. The loop below reads until nothing
            // more comes, whatever the file declared.
            if (audio->DeclaredFrames() > 0) {
                elements.reserve(static_cast<std::size_t>(audio->DeclaredFrames()) *
                                 static_cast<std::size_t>(channels));
            }
            for (;;) {
                const std::size_t at = elements.size();
                // The vector grows by a full chunk and is cut back to what arrived. After 65536
                // elements, a read of 100 leaves 65636, and the final read of 0 leaves the size as
                // it was.
                elements.resize(at + kElementsPerRead);
                const std::size_t count = audio->Read(elements.data() + at, kElementsPerRead);
                elements.resize(at + count);
                if (count == 0) break;
            }
        } catch (const dtmf2::InputError& error) {
            failure = error.what();
        } catch (const std::bad_alloc&) {
            failure = "out of memory";
        }
    }
    // Nothing read before the failure is handed on: the partial result is None.
    if (!failure.empty()) ThrowFileError(input.name, failure, py::none(), !input.inMemory);
    const auto frames = static_cast<py::ssize_t>(elements.size() / static_cast<std::size_t>(channels));
    py::array_t<std::int16_t> samples = channels == 1
                                            ? py::array_t<std::int16_t>(frames)
                                            : py::array_t<std::int16_t>({frames, py::ssize_t{channels}});
    // The copy covers whole frames only, because the division above rounds down.
    std::copy_n(elements.data(), static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels),
                samples.mutable_data());
    return py::make_tuple(samples, rate);
}

}  // namespace

void BindRead(py::module_& module) {
    module.def("read", &Read, py::arg("path"), py::kw_only(), py::arg("channel") = py::none(),
               R"doc(Read an audio file's samples as dtmf2 decodes them: (samples, rate).

samples is a NumPy int16 array, 1-D for mono and frames x 2 for stereo; a file of more channels
is mixed to mono, as dtmf2 does, and channel (counted from 1) picks one alone. path takes what
dtmf.decode takes: a path, or a file's contents (bytes, buffers, binary file objects).

Raises OSError (with the file name) for a file that cannot be opened or read.)doc");
}

}  // namespace dtmf_python

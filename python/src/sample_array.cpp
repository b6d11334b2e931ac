/*
 * Validates an array from Python and hands back a pointer into its own memory, without copying.
 * The checks go from object type to element type, shape, size and layout, and the block is filled
 * only after all have passed.
 */
#include "sample_array.h"

#include <string>

namespace py = pybind11;

namespace dtmf_python {

SampleBlock CheckSamples(const py::handle& samples, std::int32_t channels) {
    if (!py::isinstance<py::array>(samples)) {
        throw py::type_error("samples must be a NumPy int16 array, not " +
                             py::str(py::type::handle_of(samples).attr("__name__")).cast<std::string>());
    }
    auto array = py::reinterpret_borrow<py::array>(samples);
    // A silent conversion would hide a float array in the range -1..1 being read as near-silence.
    const py::dtype type = array.dtype();
    // Kind 'i' with two bytes excludes uint16, whose kind is 'u'; isnative excludes byte-swapped
    // int16.
    if (type.kind() != 'i' || type.itemsize() != 2 || !type.attr("isnative").cast<bool>()) {
        throw py::value_error("samples must have dtype int16 (native byte order), not " +
                              py::str(py::handle(type)).cast<std::string>());
    }
    if (array.ndim() == 2) {
        if (array.shape(1) != channels) {
            throw py::value_error("a 2-D block must be frames x channels: " + std::to_string(array.shape(1)) +
                                  " columns for " + std::to_string(channels) + " channel(s)");
        }
    } else if (array.ndim() != 1) {
        throw py::value_error("samples must be 1-D (elements) or 2-D (frames x channels), not " +
                              std::to_string(array.ndim()) + "-D");
    }
    if (array.size() == 0) throw py::value_error("samples must not be empty");
    // The result carries a pointer and a count but no strides, so it could not describe a view
    // such as a[::2].
    if ((array.flags() & py::array::c_style) == 0) {
        throw py::value_error("samples must be C-contiguous (use numpy.ascontiguousarray)");
    }
    SampleBlock block;
    block.data = static_cast<const std::int16_t*>(array.data());
    block.count = static_cast<std::size_t>(array.size());
    // Moved last, since the lines above still read the array; the move passes on the reference and
    // leaves the elements where they are.
    block.owner = std::move(array);
    return block;
}

}  // namespace dtmf_python

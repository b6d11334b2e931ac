// Checks that a Python object is a block of samples the detector can read in place.
#pragma once

#include <pybind11/numpy.h>

#include <cstddef>
#include <cstdint>

namespace dtmf_python {

// A validated view of the array's elements; `owner` keeps them alive while they are read.
struct SampleBlock {
    pybind11::array owner;
    const std::int16_t* data = nullptr;
    std::size_t count = 0;  // interleaved elements
};

// Accepts a C-contiguous, non-empty NumPy int16 array in native byte order: 1-D (interleaved
// elements) or 2-D (frames x `channels`). Raises TypeError for other objects and ValueError for
// any other array.
SampleBlock CheckSamples(const pybind11::handle& samples, std::int32_t channels);

}  // namespace dtmf_python

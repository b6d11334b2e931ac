// Checks that a Python object is a block of samples the detector can read, and brings samples
// of the other accepted dtypes to 16 bits.
#pragma once

#include <pybind11/numpy.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dtmf_python {

// A validated view of the block's 16-bit elements: the array's own for int16 (`owner` keeps them
// alive while they are read), else `converted`.
struct SampleBlock {
    pybind11::array owner;
    std::vector<std::int16_t> converted;
    const std::int16_t* data = nullptr;
    std::size_t count = 0;    // interleaved elements
    std::size_t clipped = 0;  // float elements beyond -1..1, clipped to full scale
};

// What the dtypes accepted are and how they are scaled, for messages and docstrings.
extern const char* const kAcceptedSamples;

// Accepts a C-contiguous, non-empty NumPy array in native byte order, 1-D (interleaved
// elements) or 2-D (frames x `channels`), of dtype
//   int16            as it is;
//   int32            32-bit full scale (24- and 32-bit PCM as soundfile and scipy read them),
//                    the top 16 bits kept, rounded, as dtmf2 reads such a file;
//   uint8            8-bit PCM, 128 the zero;
//   float32/float64  -1..1, times 32767, rounded, as dtmf2 reads a float file; values beyond
//                    are clipped to full scale and counted, NaN is refused.
// Raises TypeError for other objects and ValueError for any other array.
SampleBlock CheckSamples(const pybind11::handle& samples, std::int32_t channels);

}  // namespace dtmf_python

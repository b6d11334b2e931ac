/*
 * Checks that a Python object is an array the detector can read and presents it as 16-bit
 * elements. CheckSamples tests type, dtype, byte order, shape, size and layout in turn, and only
 * then touches the data. An int16 array is used in place, with a reference that keeps it alive;
 * the other accepted dtypes go through a converter chosen by kind and item size, which fills a
 * vector in the block.
 */
#include "sample_array.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace py = pybind11;

namespace dtmf_python {
namespace {

// The conversions dtmf2's file reading makes, so that an array gives the samples the tool
// reads from a file holding it.
constexpr double kFloatFullScale = 32767.0;
constexpr int kIntToShortShift = 16;
// Half of one 16-bit step, 32768, added before the shift so that it rounds to the nearest step.
constexpr std::int64_t kIntToShortRounding = std::int64_t{1} << (kIntToShortShift - 1);
constexpr std::int64_t kShortMax = std::numeric_limits<std::int16_t>::max();
// The limits are repeated as long because std::lround returns long and std::clamp needs all its
// arguments of one type.
constexpr long kShortMinLong = std::numeric_limits<std::int16_t>::min();
constexpr long kShortMaxLong = std::numeric_limits<std::int16_t>::max();
constexpr int kUint8Zero = 128;
constexpr int kUint8ToShortShift = 8;

std::string Name(const py::handle& object) { return py::str(object).cast<std::string>(); }

// The cast is unchecked: the dtype must have been matched to T beforehand, as CheckSamples and
// ConverterFor do.
template <typename T>
const T* Elements(const py::array& array) {
    return static_cast<const T*>(array.data());
}

// The sum is made in 64 bits because rounding could overflow 32. For example, 98304 is one and a
// half steps and becomes 2. The largest input would round up to 32768, so the result is capped at
// 32767; the smallest gives -32768 and needs no lower cap.
void FromInt32(const py::array& array, SampleBlock& block) {
    const auto* in = Elements<std::int32_t>(array);
    for (std::size_t i = 0; i < block.count; ++i) {
        const std::int64_t shifted = (std::int64_t{in[i]} + kIntToShortRounding) >> kIntToShortShift;
        block.converted[i] = static_cast<std::int16_t>(std::min(shifted, kShortMax));
    }
}

// 0 becomes -32768, 128 becomes 0 and 255 becomes 32512. Multiplying by 256 avoids a left shift of
// a negative number.
void FromUint8(const py::array& array, SampleBlock& block) {
    const auto* in = Elements<std::uint8_t>(array);
    for (std::size_t i = 0; i < block.count; ++i) {
        block.converted[i] = static_cast<std::int16_t>((in[i] - kUint8Zero) * (1 << kUint8ToShortShift));
    }
}

// 0.5 times 32767 is 16383.5, which rounds away from zero to 16384. Exactly -1.0 gives -32767,
// while anything below it is clipped to -32768.
template <typename Float>
void FromFloat(const py::array& array, SampleBlock& block) {
    const auto* in = Elements<Float>(array);
    for (std::size_t i = 0; i < block.count; ++i) {
        const double value = static_cast<double>(in[i]);
        // NaN is tested first because it fails both range comparisons below and would reach
        // lround, which has no defined result for it.
        if (std::isnan(value))
            throw py::value_error("samples must not hold NaN (element " + std::to_string(i) + ")");
        if (value > 1.0 || value < -1.0) {
            // Counts elements, not frames: a stereo frame with both sides out of range adds two.
            ++block.clipped;
            block.converted[i] = static_cast<std::int16_t>(value > 0 ? kShortMaxLong : kShortMinLong);
            continue;
        }
        block.converted[i] = static_cast<std::int16_t>(
            std::clamp(std::lround(value * kFloatFullScale), kShortMinLong, kShortMaxLong));
    }
}

// The converter for an accepted dtype other than int16; null for a dtype not accepted.
using Converter = void (*)(const py::array&, SampleBlock&);
// Kind and item size together identify the dtype, since 'i' alone also covers 8- and 64-bit
// integers, and 'f' also half precision. Byte order is not looked at here.
Converter ConverterFor(const py::dtype& type) {
    const char kind = type.kind();
    const auto size = type.itemsize();
    if (kind == 'i' && size == 4) return &FromInt32;
    if (kind == 'u' && size == 1) return &FromUint8;
    if (kind == 'f' && size == 4) return &FromFloat<float>;
    if (kind == 'f' && size == 8) return &FromFloat<double>;
    return nullptr;
}

}  // namespace

const char* const kAcceptedSamples =
    "int16 (as it is), int32 (32-bit full scale: 24- and 32-bit PCM, the top 16 bits kept), uint8 (8-bit "
    "PCM, 128 the zero) or float32/float64 (-1..1, times 32767; values beyond are clipped and counted in "
    "clipped_samples)";

SampleBlock CheckSamples(const py::handle& samples, std::int32_t channels) {
    if (!py::isinstance<py::array>(samples)) {
        throw py::type_error("samples must be a NumPy array of " + std::string(kAcceptedSamples) + ", not " +
                             Name(py::type::handle_of(samples).attr("__name__")));
    }
    auto array = py::reinterpret_borrow<py::array>(samples);
    const py::dtype type = array.dtype();
    const bool int16 = type.kind() == 'i' && type.itemsize() == 2;
    // A null converter is normal for int16, so the test below has to look at both values.
    const Converter convert = int16 ? nullptr : ConverterFor(type);
    if (!int16 && convert == nullptr) {
        throw py::value_error("samples must have dtype " + std::string(kAcceptedSamples) + ", not " +
                              Name(type));
    }
    // A byte-swapped dtype has the same kind and size as the native one and gets this far, but its
    // elements would be read as wrong numbers. Single bytes have no order to check.
    if (type.itemsize() > 1 && !type.attr("isnative").cast<bool>()) {
        throw py::value_error("samples must be in native byte order, not " + Name(type) +
                              " (use array.astype(array.dtype.newbyteorder('=')))");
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
    // The elements are read through a plain pointer in one run, so a view with gaps, such as every
    // second sample, or one in column order would yield the wrong elements.
    if ((array.flags() & py::array::c_style) == 0) {
        throw py::value_error("samples must be C-contiguous (use numpy.ascontiguousarray)");
    }
    SampleBlock block;
    block.count = static_cast<std::size_t>(array.size());
    if (int16) {
        block.data = Elements<std::int16_t>(array);
    } else {
        block.converted.resize(block.count);
        convert(array, block);
        // Taken after the resize, which may move the storage. Returning the block keeps the
        // pointer good, since moving a vector keeps its buffer; a copied block would still point
        // into the original's vector.
        block.data = block.converted.data();
    }
    // For int16 this reference is what keeps the elements behind data alive.
    block.owner = std::move(array);
    return block;
}

}  // namespace dtmf_python

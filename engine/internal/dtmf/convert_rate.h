// Conversion of a block of 16-bit samples to the analysis rate.
#pragma once

#include <cstdint>
#include <vector>

namespace dtmf {

enum class ConvertStatus {
    Ok,           // out holds the converted block
    NoOutput,     // the block converts to nothing (fewer elements than the rate ratio)
    TooLarge,     // the converted length exceeds the caller's limit: nothing allocated
    OutOfMemory,  // the converted block could not be allocated
};

// The rate ratio rate / kAnalysisRate as the conversion carries it, in single precision.
float ConversionRatio(std::int32_t rate) noexcept;

// Number of values a block of count elements at rate converts to; 0 for a rate of 0
// or below or an empty block. Computed in 64 bits, so it never overflows.
std::int64_t ConvertedLength(std::int64_t count, std::int32_t rate) noexcept;

// Converts count elements at rate (> 0) to the analysis rate. Blends a forward
// interpolation anchored at the first element with a backward one anchored at the
// last; nothing is carried between blocks. out is replaced only on Ok and keeps its
// contents otherwise. No exception leaves it.
ConvertStatus ConvertRate(const std::int16_t* in, std::int32_t count, std::int32_t rate,
                          std::vector<std::int16_t>& out, std::int64_t maxLength = INT32_MAX) noexcept;

// The same conversion with every division done as written: the reference that
// ConvertRate is checked against, and the baseline of the step-by-step recogniser.
ConvertStatus ConvertRateStepByStep(const std::int16_t* in, std::int32_t count, std::int32_t rate,
                                    std::vector<std::int16_t>& out,
                                    std::int64_t maxLength = INT32_MAX) noexcept;

namespace detail {
struct ConversionGrid;
}  // namespace detail

// Receives the values of one conversion a piece at a time, values[0] being value
// `first` of the converted block. The pieces cover the block once, though not always in
// order. Every piece but the last starts and ends at an even value, so the two channels
// of a stereo frame never fall into different pieces.
class ConvertedSink {
public:
    virtual void Take(std::int32_t first, const std::int16_t* values, std::int32_t count) noexcept = 0;
    // A sink that keeps every value as a float, value i at FloatValues()[i], may return
    // that place: the conversion then writes the values there itself and never calls Take.
    virtual float* FloatValues() noexcept { return nullptr; }

protected:
    ~ConvertedSink() = default;
};

// Converts blocks exactly like ConvertRate, without holding the converted block: the
// values go to a sink as they are made. Keeps the interpolation grid of the last rate
// and length it converted, so that a steady stream, whose blocks share both, skips the
// walk over the grid; blocks beyond a few hundred thousand values walk their grid a
// piece at a time instead. Not copyable: it is a cache, not a value.
class RateConverter {
public:
    RateConverter() = default;
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    // OutOfMemory (the kept grid could not be allocated), NoOutput and TooLarge are
    // returned before the sink receives anything.
    ConvertStatus Convert(const std::int16_t* in, std::int32_t count, std::int32_t rate, ConvertedSink& sink,
                          std::int64_t maxLength = INT32_MAX) noexcept;
    ConvertStatus Convert(const std::int16_t* in, std::int32_t count, std::int32_t rate,
                          std::vector<std::int16_t>& out, std::int64_t maxLength = INT32_MAX) noexcept;
    // Only the values from `from` on, the very values of the whole conversion: each depends on
    // its own forward step and the mirrored backward one alone, so those before it are never
    // made. The sink's Take receives them at their places in the whole block (from `from` on),
    // and FloatValues()[i - from] is the place of value i. `from` must be even in a stereo block,
    // so that frames stay whole; NoOutput when it is negative or not below the converted length.
    ConvertStatus ConvertFrom(const std::int16_t* in, std::int32_t count, std::int32_t rate,
                              std::int32_t from, ConvertedSink& sink,
                              std::int64_t maxLength = INT32_MAX) noexcept;

private:
    // The values from `from` on, the whole block when it is 0.
    ConvertStatus ConvertValues(const std::int16_t* in, std::int32_t count, std::int32_t rate,
                                std::int32_t from, ConvertedSink& sink, std::int64_t maxLength) noexcept;
    // False when the grid could not be allocated.
    bool KeepGrid(const detail::ConversionGrid& grid, std::int32_t count, std::int32_t rate) noexcept;

    std::int32_t m_rate = 0;
    std::int32_t m_count = 0;           // 0: no grid kept
    std::int32_t m_reached = 0;         // grid steps 1 .. m_reached - 1 lie inside the block
    std::vector<std::int32_t> m_index;  // per step i: the input index j of its time
    std::vector<double> m_fraction;     // per step i: (i * dtOut - (j - 1) * dtIn) / dtIn, as a product
};

}  // namespace dtmf

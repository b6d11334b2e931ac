// Conversion to the analysis rate. Every step computes in double precision in the
// order written, so that the truncated results are the same on every platform.
#include "dtmf/convert_rate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

#include "convert_pieces.h"
#include "dtmf/analysis_format.h"
#include "dtmf/vector_width.h"

namespace dtmf {
namespace {

// The ratio is carried through a percentage in single precision; this is what makes
// some converted lengths differ by one from the exact quotient.
constexpr double kPercent = 100.0;

// Longest converted block whose grid RateConverter keeps (12 bytes per value).
constexpr std::int64_t kMaxKeptGrid = std::int64_t{1} << 17;

// The entry points that take a block go through this check before anything is sized. A length that
// passes is at least 1 and fits in 32 bits, which MakeGrid relies on for its cast and its
// reciprocal.
ConvertStatus CheckLength(std::int32_t count, std::int32_t rate, std::int64_t maxLength,
                          std::int64_t& length) noexcept {
    length = ConvertedLength(count, rate);
    // A block with values in it can still end here: one value at ratio 2 gives 0.5, truncated to
    // 0.
    if (length <= 0) return ConvertStatus::NoOutput;
    if (length > maxLength || length > INT32_MAX) return ConvertStatus::TooLarge;
    return ConvertStatus::Ok;
}

detail::ConversionGrid MakeGrid(std::int32_t count, std::int32_t rate, std::int64_t length) noexcept {
    const double r = ConversionRatio(rate);
    detail::ConversionGrid grid{};
    grid.nIn = count;
    grid.nOut = static_cast<std::int32_t>(length);
    // At ratio 2 the input step is half the output step, so one output step covers two input
    // values.
    grid.dtIn = 1.0 / (rate * r);
    grid.dtOut = 1.0 / rate;
    grid.perDtIn = 1.0 / grid.dtIn;
    grid.perCount = 1.0 / static_cast<double>(grid.nOut);
    return grid;
}

// The steps exactly as written: a forward pass, the last value, a backward pass.
void ConvertAsWritten(const std::int16_t* in, const detail::ConversionGrid& grid,
                      std::vector<std::int16_t>& result) noexcept {
    const std::int32_t nIn = grid.nIn;
    const std::int32_t nOut = grid.nOut;
    const double dtIn = grid.dtIn;
    const double dtOut = grid.dtOut;
    const double outCount = nOut;

    // Both passes leave the end values unweighted: the backward pass adds a share of weight 0 here
    // and never visits the last element.
    result[0] = in[0];
    // Forward pass: linear interpolation from the first element, weighted by
    // (nOut - 1 - i) / nOut.
    std::int64_t j = 1;
    for (std::int32_t i = 1; i < nOut; ++i) {
        // The time is a fresh product for each step, not a running sum, so rounding errors do not
        // build up along the block.
        const double t = i * dtOut;
        while (j * dtIn - t < 0) ++j;
        // Interpolating here would read past the input. With 4 values at ratio 0.25 there are 16
        // outputs, and step 13 lies at input position 3.25, so j becomes 4. The forward shares
        // left out stay at the zero the vector was filled with.
        if (j >= nIn) break;
        const double previous = in[j - 1];
        const double span = (t - (j - 1) * dtIn) * (in[j] - previous);
        // At ratio 0.5 with 4 inputs and 8 outputs, step 1 lies halfway between in[0] and in[1].
        // For 100 and 200 that gives 150, weighted by 6/8 to 112.5 and stored as 112.
        result[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(((nOut - 1 - i) * (previous + span / dtIn)) / outCount);
    }
    // This must follow the forward loop, which stores 0 here when it gets this far, because the
    // weight of the last step is 0.
    result[static_cast<std::size_t>(nOut - 1)] = in[nIn - 1];
    // Backward pass: the same walk from the last element, weighted by k / nOut and
    // added to the stored forward share before the sum is truncated.
    j = 1;
    for (std::int32_t i = 1; i < nOut; ++i) {
        const double t = i * dtOut;
        while (j * dtIn - t < 0) ++j;
        if (j >= nIn) break;
        const double previous = in[nIn - j];
        const double span = (t - (j - 1) * dtIn) * (in[nIn - 1 - j] - previous);
        const std::int32_t k = nOut - 1 - i;
        const std::size_t at = static_cast<std::size_t>(k);
        // The two weights at one position add up to (nOut - 1) / nOut, so the sum stays within 16
        // bits. Continuing the example, position 1 is met at step 6, where the value is in[0] =
        // 100 with weight 1/8: 112 + 12.5 is stored as 124.
        result[at] = static_cast<std::int16_t>(result[at] + (k * (previous + span / dtIn)) / outCount);
    }
}

// Copies every piece into a vector sized for the whole block.
class VectorSink final : public ConvertedSink {
public:
    explicit VectorSink(std::int16_t* out) : m_out(out) {}
    // The position counts from the start of the block, so the order in which pieces arrive does
    // not matter.
    void Take(std::int32_t first, const std::int16_t* values, std::int32_t count) noexcept override {
        std::memcpy(m_out + first, values, static_cast<std::size_t>(count) * sizeof(std::int16_t));
    }

private:
    std::int16_t* m_out;
};

// The work goes into a separate vector, so the caller's vector keeps its contents on any failure,
// and the input may even lie inside it.
template <typename Convert>
ConvertStatus ConvertIntoVector(std::int64_t length, std::vector<std::int16_t>& out,
                                Convert convert) noexcept {
    std::vector<std::int16_t> result;
    try {
        // ConvertAsWritten depends on the zeros this fills in.
        result.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        return ConvertStatus::OutOfMemory;
    } catch (const std::length_error&) {
        return ConvertStatus::OutOfMemory;
    }
    const ConvertStatus status = convert(result);
    if (status == ConvertStatus::Ok) out.swap(result);
    return status;
}

}  // namespace

float ConversionRatio(std::int32_t rate) noexcept {
    const float x = static_cast<float>(rate * kPercent / kAnalysisRate);
    return static_cast<float>(x / kPercent);
}

// Truncates the quotient: 1000 values at ratio 1.5 give 666. The guard also keeps a zero rate from
// becoming a zero divisor.
std::int64_t ConvertedLength(std::int64_t count, std::int32_t rate) noexcept {
    if (rate <= 0 || count <= 0) return 0;
    const double r = ConversionRatio(rate);
    return static_cast<std::int64_t>(static_cast<double>(count) / r);
}

ConvertStatus ConvertRate(const std::int16_t* in, std::int32_t count, std::int32_t rate,
                          std::vector<std::int16_t>& out, std::int64_t maxLength) noexcept {
    std::int64_t length = 0;
    const ConvertStatus status = CheckLength(count, rate, maxLength, length);
    if (status != ConvertStatus::Ok) return status;
    return ConvertIntoVector(length, out, [&](std::vector<std::int16_t>& result) {
        const detail::ConversionGrid grid = MakeGrid(count, rate, length);
        VectorSink sink(result.data());
        // Without kept steps, each piece walks its own, so nothing outlives the call.
        detail::ConvertPieces(in, grid, detail::ReachedSteps(grid), nullptr, nullptr, sink);
        return ConvertStatus::Ok;
    });
}

// Shares the length check and the grid with ConvertRate, so the two differ only in how the values
// are computed.
ConvertStatus ConvertRateStepByStep(const std::int16_t* in, std::int32_t count, std::int32_t rate,
                                    std::vector<std::int16_t>& out, std::int64_t maxLength) noexcept {
    std::int64_t length = 0;
    const ConvertStatus status = CheckLength(count, rate, maxLength, length);
    if (status != ConvertStatus::Ok) return status;
    return ConvertIntoVector(length, out, [&](std::vector<std::int16_t>& result) {
        ConvertAsWritten(in, MakeGrid(count, rate, length), result);
        return ConvertStatus::Ok;
    });
}

// The rate and count alone identify a grid, since the output length follows from them. A rebuild
// changes the members, so one converter must not serve two threads at once.
bool RateConverter::KeepGrid(const detail::ConversionGrid& grid, std::int32_t count,
                             std::int32_t rate) noexcept {
    if (rate == m_rate && count == m_count) return true;
    // CheckLength refuses a count of 0, so this key matches no block. If an allocation below
    // fails, the next call rebuilds instead of using half-resized vectors.
    m_count = 0;
    try {
        m_index.resize(static_cast<std::size_t>(grid.nOut));
        m_fraction.resize(static_cast<std::size_t>(grid.nOut));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    m_reached = detail::ReachedSteps(grid);
    // Slot 0 stays unused so that a step's number is its index: with 5 reached, steps 1 to 4 fill
    // slots 1 to 4.
    if (m_reached > 1) detail::WalkSteps(grid, 1, m_reached - 1, m_index.data() + 1, m_fraction.data() + 1);
    m_rate = rate;
    m_count = count;
    return true;
}

ConvertStatus RateConverter::ConvertValues(const std::int16_t* in, std::int32_t count, std::int32_t rate,
                                           std::int32_t from, ConvertedSink& sink,
                                           std::int64_t maxLength) noexcept {
    std::int64_t length = 0;
    const ConvertStatus status = CheckLength(count, rate, maxLength, length);
    if (status != ConvertStatus::Ok) return status;
    if (from < 0 || from >= length) return ConvertStatus::NoOutput;
    const detail::ConversionGrid grid = MakeGrid(count, rate, length);
    if (length > kMaxKeptGrid) {
        detail::ConvertPieces(in, grid, detail::ReachedSteps(grid), nullptr, nullptr, sink, from);
        return ConvertStatus::Ok;
    }
    // A tail keeps the whole block's grid too: the blocks after it are likely of its length.
    if (!KeepGrid(grid, count, rate)) return ConvertStatus::OutOfMemory;
    detail::ConvertPieces(in, grid, m_reached, m_index.data(), m_fraction.data(), sink, from);
    return ConvertStatus::Ok;
}

ConvertStatus RateConverter::Convert(const std::int16_t* in, std::int32_t count, std::int32_t rate,
                                     ConvertedSink& sink, std::int64_t maxLength) noexcept {
    return ConvertValues(in, count, rate, 0, sink, maxLength);
}

ConvertStatus RateConverter::ConvertFrom(const std::int16_t* in, std::int32_t count, std::int32_t rate,
                                         std::int32_t from, ConvertedSink& sink,
                                         std::int64_t maxLength) noexcept {
    return ConvertValues(in, count, rate, from, sink, maxLength);
}

ConvertStatus RateConverter::Convert(const std::int16_t* in, std::int32_t count, std::int32_t rate,
                                     std::vector<std::int16_t>& out, std::int64_t maxLength) noexcept {
    std::int64_t length = 0;
    const ConvertStatus status = CheckLength(count, rate, maxLength, length);
    if (status != ConvertStatus::Ok) return status;
    return ConvertIntoVector(length, out, [&](std::vector<std::int16_t>& result) {
        VectorSink sink(result.data());
        return Convert(in, count, rate, sink, maxLength);
    });
}

}  // namespace dtmf

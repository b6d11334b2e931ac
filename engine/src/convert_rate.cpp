// Conversion to the analysis rate. Every step computes in double precision in the
// order written, so that the truncated results are the same on every platform.
#include "dtmf/convert_rate.h"

#include <new>
#include <stdexcept>

#include "dtmf/analysis_format.h"

namespace dtmf {
namespace {

// The ratio is carried through a percentage in single precision; this is what makes
// some converted lengths differ by one from the exact quotient.
constexpr double kPercent = 100.0;

}  // namespace

float ConversionRatio(std::int32_t rate) noexcept {
    const float x = static_cast<float>(rate * kPercent / kAnalysisRate);
    return static_cast<float>(x / kPercent);
}

std::int64_t ConvertedLength(std::int64_t count, std::int32_t rate) noexcept {
    if (rate <= 0 || count <= 0) return 0;
    const double r = ConversionRatio(rate);
    return static_cast<std::int64_t>(static_cast<double>(count) / r);
}

ConvertStatus ConvertRate(const std::int16_t* in, std::int32_t count, std::int32_t rate, std::vector<std::int16_t>& out,
                          std::int64_t maxLength) noexcept {
    const std::int64_t length = ConvertedLength(count, rate);
    if (length <= 0) return ConvertStatus::NoOutput;
    if (length > maxLength || length > INT32_MAX) return ConvertStatus::TooLarge;
    const std::int32_t nOut = static_cast<std::int32_t>(length);
    const std::int32_t nIn = count;

    std::vector<std::int16_t> result;
    try {
        result.assign(static_cast<std::size_t>(nOut), 0);
    } catch (const std::bad_alloc&) {
        return ConvertStatus::OutOfMemory;
    } catch (const std::length_error&) {
        return ConvertStatus::OutOfMemory;
    }

    const double r = ConversionRatio(rate);
    // Output i stands for time i * dtOut, input j for time j * dtIn.
    const double dtIn = 1.0 / (rate * r);
    const double dtOut = 1.0 / rate;
    const double outCount = nOut;

    result[0] = in[0];
    // Forward pass: linear interpolation from the first element, weighted by
    // (nOut - 1 - i) / nOut.
    std::int64_t j = 1;
    for (std::int32_t i = 1; i < nOut; ++i) {
        const double t = i * dtOut;
        while (j * dtIn - t < 0) ++j;
        if (j >= nIn) break;
        const double previous = in[j - 1];
        const double v = previous + ((t - (j - 1) * dtIn) * (in[j] - previous)) / dtIn;
        result[i] = static_cast<std::int16_t>(((nOut - 1 - i) * v) / outCount);
    }
    result[nOut - 1] = in[nIn - 1];
    // Backward pass: the same walk from the last element, weighted by k / nOut and
    // added to the stored forward share before the sum is truncated.
    j = 1;
    for (std::int32_t i = 1; i < nOut; ++i) {
        const double t = i * dtOut;
        while (j * dtIn - t < 0) ++j;
        if (j >= nIn) break;
        const double previous = in[nIn - j];
        const double v = previous + ((t - (j - 1) * dtIn) * (in[nIn - 1 - j] - previous)) / dtIn;
        const std::int32_t k = nOut - 1 - i;
        result[k] = static_cast<std::int16_t>(result[k] + (k * v) / outCount);
    }
    out.swap(result);
    return ConvertStatus::Ok;
}

}  // namespace dtmf

// Conversion to the analysis rate. Every step computes in double precision in the
// order written, so that the truncated results are the same on every platform.
#include "dtmf/convert_rate.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "dtmf/analysis_format.h"

#if !defined(DTMF_NO_SIMD) && \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define DTMF_CONVERT_SSE2 1
#include <emmintrin.h>
#endif

namespace dtmf {
namespace {

// The ratio is carried through a percentage in single precision; this is what makes
// some converted lengths differ by one from the exact quotient.
constexpr double kPercent = 100.0;

// Products by a rounded reciprocal differ from the quotients by a few units in the
// last place: below 1e-10 for every value these passes form (all below 2^17 in
// magnitude). A result farther than this from every non-zero integer therefore
// truncates to the same integer either way; trunc is continuous across zero.
constexpr double kTruncationGuard = 1.0 / (1 << 30);
// Adding and subtracting 1.5 * 2^52 rounds any |y| < 2^51 to the nearest integer,
// without a branch on the sign of y (which noise would make unpredictable).
constexpr double kRoundingShift = 6755399441055744.0;

inline bool MayTruncateDifferently(double y) noexcept {
    const double nearest = (y + kRoundingShift) - kRoundingShift;
    return (nearest != 0.0) & (std::fabs(y - nearest) <= kTruncationGuard);
}

// The grid of one conversion. Output i stands for time i * dtOut, input j for time
// j * dtIn, so one output step covers r input steps.
struct Grid {
    std::int32_t nIn;
    std::int32_t nOut;
    double dtIn;
    double dtOut;
};

ConvertStatus Allocate(std::int32_t count, std::int32_t rate, std::int64_t maxLength,
                       std::vector<std::int16_t>& result, Grid& grid) noexcept {
    const std::int64_t length = ConvertedLength(count, rate);
    if (length <= 0) return ConvertStatus::NoOutput;
    if (length > maxLength || length > INT32_MAX) return ConvertStatus::TooLarge;
    try {
        result.assign(static_cast<std::size_t>(length), 0);
    } catch (const std::bad_alloc&) {
        return ConvertStatus::OutOfMemory;
    } catch (const std::length_error&) {
        return ConvertStatus::OutOfMemory;
    }
    const double r = ConversionRatio(rate);
    grid = Grid{count, static_cast<std::int32_t>(length), 1.0 / (rate * r), 1.0 / rate};
    return ConvertStatus::Ok;
}

// The steps exactly as written: a forward pass, the last value, a backward pass.
void ConvertAsWritten(const std::int16_t* in, const Grid& grid, std::vector<std::int16_t>& result) noexcept {
    const std::int32_t nIn = grid.nIn;
    const std::int32_t nOut = grid.nOut;
    const double dtIn = grid.dtIn;
    const double dtOut = grid.dtOut;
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
        const double span = (t - (j - 1) * dtIn) * (in[j] - previous);
        result[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(((nOut - 1 - i) * (previous + span / dtIn)) / outCount);
    }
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
        result[at] = static_cast<std::int16_t>(result[at] + (k * (previous + span / dtIn)) / outCount);
    }
}

// Outputs handled per round of ConvertInOneSweep: short loops over independent
// outputs keep the processor's pipelines full.
constexpr std::int32_t kSweepChunk = 256;

// The same values in one sweep. Both passes walk the same grid, and the input index
// of output time t is the least j >= 1 with j * dtIn >= t, so the backward pass can
// walk its grid downwards while the forward pass walks upwards: each output then gets
// its forward share and, right after, its backward share. Divisions become products
// by reciprocals, checked by MayTruncateDifferently and redone as written when needed.
void ConvertInOneSweep(const std::int16_t* in, const Grid& grid, std::vector<std::int16_t>& result) noexcept {
    const std::int32_t nIn = grid.nIn;
    const std::int32_t nOut = grid.nOut;
    const double dtIn = grid.dtIn;
    const double dtOut = grid.dtOut;
    const double outCount = nOut;
    const double perDtIn = 1.0 / dtIn;
    const double perCount = 1.0 / outCount;

    result[0] = in[0];
    std::int64_t up = 1;
    std::int32_t forwardEnd = nOut - 1;  // first output the forward pass no longer reaches
    // Above the least index of the backward pass's first time; the walk settles it.
    std::int64_t down = static_cast<std::int64_t>((nOut - 2) * dtOut * perDtIn) + 2;

    // Per output of a chunk: the walks' input indices and the two unrounded shares.
    std::int64_t upIndex[kSweepChunk];
    std::int64_t downIndex[kSweepChunk];
    double forward[kSweepChunk];
    double backward[kSweepChunk];
    for (std::int32_t first = 1; first + 1 < nOut; first += kSweepChunk) {
        const std::int32_t count = std::min(kSweepChunk, nOut - 1 - first);
        for (std::int32_t c = 0; c < count; ++c) {
            const std::int32_t i = first + c;
            forward[c] = 0.0;
            if (i >= forwardEnd) continue;
            const double t = i * dtOut;
            while (up * dtIn - t < 0) ++up;
            if (up >= nIn) {
                forwardEnd = i;
                continue;
            }
            upIndex[c] = up;
            const double previous = in[up - 1];
            const double span = (t - (up - 1) * dtIn) * (in[up] - previous);
            forward[c] = ((nOut - 1 - i) * (previous + span * perDtIn)) * perCount;
        }
        for (std::int32_t c = 0; c < count; ++c) {
            const std::int32_t i = first + c;
            // Step nOut - 1 - i of the backward pass lands on output i.
            const double t = (nOut - 1 - i) * dtOut;
            while (down > 1 && (down - 1) * dtIn - t >= 0) --down;
            downIndex[c] = down;
            backward[c] = 0.0;
            if (down >= nIn) continue;
            const double previous = in[nIn - down];
            const double span = (t - (down - 1) * dtIn) * (in[nIn - 1 - down] - previous);
            backward[c] = (i * (previous + span * perDtIn)) * perCount;
        }
        for (std::int32_t c = 0; c < count; ++c) {
            const std::int32_t i = first + c;
            double share = forward[c];
            if (i < forwardEnd && MayTruncateDifferently(share)) {
                const std::int64_t j = upIndex[c];
                const double t = i * dtOut;
                const double previous = in[j - 1];
                const double span = (t - (j - 1) * dtIn) * (in[j] - previous);
                share = ((nOut - 1 - i) * (previous + span / dtIn)) / outCount;
            }
            const double stored = static_cast<std::int16_t>(share);
            double sum = stored + backward[c];
            const std::int64_t j = downIndex[c];
            if (j < nIn && MayTruncateDifferently(sum)) {
                const double t = (nOut - 1 - i) * dtOut;
                const double previous = in[nIn - j];
                const double span = (t - (j - 1) * dtIn) * (in[nIn - 1 - j] - previous);
                sum = stored + (i * (previous + span / dtIn)) / outCount;
            }
            result[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(j < nIn ? sum : stored);
        }
    }
    result[static_cast<std::size_t>(nOut - 1)] = in[nIn - 1];
}

// The conversion of one block over a kept grid: step i of either pass has its input
// index index[i] and its time offset offset[i] from input index - 1.
struct KeptGrid {
    Grid grid;
    const std::int32_t* index;
    const double* offset;
    const double* input;
    std::int32_t reached;

    double ForwardShare(std::int32_t i, bool asWritten) const noexcept {
        const std::int32_t j = index[i];
        const double previous = input[j - 1];
        const double span = offset[i] * (input[j] - previous);
        const double weight = grid.nOut - 1 - i;
        if (asWritten) return (weight * (previous + span / grid.dtIn)) / grid.nOut;
        return (weight * (previous + span * (1.0 / grid.dtIn))) * (1.0 / grid.nOut);
    }
    // The backward share of output i, added to its stored forward share.
    double BackwardSum(std::int32_t i, double stored, bool asWritten) const noexcept {
        const std::int32_t step = grid.nOut - 1 - i;
        const std::int32_t j = index[step];
        const double previous = input[grid.nIn - j];
        const double span = offset[step] * (input[grid.nIn - 1 - j] - previous);
        if (asWritten) return stored + (i * (previous + span / grid.dtIn)) / grid.nOut;
        return stored + (i * (previous + span * (1.0 / grid.dtIn))) * (1.0 / grid.nOut);
    }
    std::int16_t Output(std::int32_t i) const noexcept {
        double stored = 0.0;
        if (i < reached) {
            double share = ForwardShare(i, false);
            if (MayTruncateDifferently(share)) share = ForwardShare(i, true);
            stored = static_cast<std::int16_t>(share);
        }
        if (grid.nOut - 1 - i < reached) {
            double sum = BackwardSum(i, stored, false);
            if (MayTruncateDifferently(sum)) sum = BackwardSum(i, stored, true);
            stored = static_cast<std::int16_t>(sum);
        }
        return static_cast<std::int16_t>(stored);
    }
#if DTMF_CONVERT_SSE2
    // Outputs i and i + 1, both reached by both passes, in the two lanes of a vector;
    // lanes that may truncate differently are redone one at a time.
    void OutputPair(std::int32_t i, std::int16_t* values) const noexcept {
        const __m128d perDtIn = _mm_set1_pd(1.0 / grid.dtIn);
        const __m128d perCount = _mm_set1_pd(1.0 / grid.nOut);
        const std::int32_t j0 = index[i];
        const std::int32_t j1 = index[i + 1];
        const __m128d previous = _mm_loadh_pd(_mm_load_sd(input + j0 - 1), input + j1 - 1);
        const __m128d next = _mm_loadh_pd(_mm_load_sd(input + j0), input + j1);
        const __m128d span = _mm_mul_pd(_mm_loadu_pd(offset + i), _mm_sub_pd(next, previous));
        const __m128d weight = _mm_set_pd(grid.nOut - 2 - i, grid.nOut - 1 - i);
        __m128d share =
            _mm_mul_pd(_mm_mul_pd(weight, _mm_add_pd(previous, _mm_mul_pd(span, perDtIn))), perCount);
        __m128d stored = _mm_cvtepi32_pd(_mm_cvttpd_epi32(share));
        if (MayTruncateDifferently(share)) {
            double lanes[2];
            _mm_storeu_pd(lanes, share);
            for (int l = 0; l < 2; ++l) {
                if (MayTruncateDifferently(lanes[l])) lanes[l] = ForwardShare(i + l, true);
                lanes[l] = static_cast<std::int16_t>(lanes[l]);
            }
            stored = _mm_loadu_pd(lanes);
        }
        // Backward steps nOut - 1 - i and nOut - 2 - i land on outputs i and i + 1.
        const std::int32_t step = grid.nOut - 2 - i;
        const std::int32_t k0 = index[step + 1];
        const std::int32_t k1 = index[step];
        const double* mirrored = input + grid.nIn;
        const __m128d backPrevious = _mm_loadh_pd(_mm_load_sd(mirrored - k0), mirrored - k1);
        const __m128d backNext = _mm_loadh_pd(_mm_load_sd(mirrored - 1 - k0), mirrored - 1 - k1);
        const __m128d backOffset =
            _mm_shuffle_pd(_mm_loadu_pd(offset + step), _mm_loadu_pd(offset + step), 1);
        const __m128d backSpan = _mm_mul_pd(backOffset, _mm_sub_pd(backNext, backPrevious));
        const __m128d position = _mm_set_pd(i + 1, i);
        __m128d sum = _mm_add_pd(
            stored, _mm_mul_pd(_mm_mul_pd(position, _mm_add_pd(backPrevious, _mm_mul_pd(backSpan, perDtIn))),
                               perCount));
        if (MayTruncateDifferently(sum)) {
            double lanes[2];
            double storedLanes[2];
            _mm_storeu_pd(lanes, sum);
            _mm_storeu_pd(storedLanes, stored);
            for (int l = 0; l < 2; ++l) {
                if (MayTruncateDifferently(lanes[l])) lanes[l] = BackwardSum(i + l, storedLanes[l], true);
            }
            sum = _mm_loadu_pd(lanes);
        }
        const __m128i truncated = _mm_cvttpd_epi32(sum);
        values[i] = static_cast<std::int16_t>(_mm_cvtsi128_si32(truncated));
        values[i + 1] = static_cast<std::int16_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(truncated, 1)));
    }

    // True when either lane may truncate differently.
    static bool MayTruncateDifferently(__m128d y) noexcept {
        const __m128d shift = _mm_set1_pd(kRoundingShift);
        const __m128d nearest = _mm_sub_pd(_mm_add_pd(y, shift), shift);
        const __m128d distance = _mm_andnot_pd(_mm_set1_pd(-0.0), _mm_sub_pd(y, nearest));
        const __m128d close = _mm_cmple_pd(distance, _mm_set1_pd(kTruncationGuard));
        const __m128d nonZero = _mm_cmpneq_pd(nearest, _mm_setzero_pd());
        return _mm_movemask_pd(_mm_and_pd(close, nonZero)) != 0;
    }
    static bool MayTruncateDifferently(double y) noexcept { return ::dtmf::MayTruncateDifferently(y); }
#else
    static bool MayTruncateDifferently(double y) noexcept { return ::dtmf::MayTruncateDifferently(y); }
#endif
};

}  // namespace

// Longest converted block whose grid RateConverter keeps (12 bytes per value).
constexpr std::int64_t kMaxKeptGrid = std::int64_t{1} << 17;

float ConversionRatio(std::int32_t rate) noexcept {
    const float x = static_cast<float>(rate * kPercent / kAnalysisRate);
    return static_cast<float>(x / kPercent);
}

std::int64_t ConvertedLength(std::int64_t count, std::int32_t rate) noexcept {
    if (rate <= 0 || count <= 0) return 0;
    const double r = ConversionRatio(rate);
    return static_cast<std::int64_t>(static_cast<double>(count) / r);
}

ConvertStatus ConvertRate(const std::int16_t* in, std::int32_t count, std::int32_t rate,
                          std::vector<std::int16_t>& out, std::int64_t maxLength) noexcept {
    std::vector<std::int16_t> result;
    Grid grid{};
    const ConvertStatus status = Allocate(count, rate, maxLength, result, grid);
    if (status != ConvertStatus::Ok) return status;
    ConvertInOneSweep(in, grid, result);
    out.swap(result);
    return ConvertStatus::Ok;
}

ConvertStatus ConvertRateStepByStep(const std::int16_t* in, std::int32_t count, std::int32_t rate,
                                    std::vector<std::int16_t>& out, std::int64_t maxLength) noexcept {
    std::vector<std::int16_t> result;
    Grid grid{};
    const ConvertStatus status = Allocate(count, rate, maxLength, result, grid);
    if (status != ConvertStatus::Ok) return status;
    ConvertAsWritten(in, grid, result);
    out.swap(result);
    return ConvertStatus::Ok;
}

ConvertStatus RateConverter::Convert(const std::int16_t* in, std::int32_t count, std::int32_t rate,
                                     std::vector<std::int16_t>& out, std::int64_t maxLength) noexcept {
    std::vector<std::int16_t> result;
    Grid grid{};
    const ConvertStatus status = Allocate(count, rate, maxLength, result, grid);
    if (status != ConvertStatus::Ok) return status;
    if (grid.nOut > kMaxKeptGrid) {
        ConvertInOneSweep(in, grid, result);
        out.swap(result);
        return ConvertStatus::Ok;
    }
    const std::int32_t nIn = grid.nIn;
    const std::int32_t nOut = grid.nOut;
    const double dtIn = grid.dtIn;
    const double dtOut = grid.dtOut;
    try {
        if (rate != m_rate || count != m_count) {
            m_count = 0;
            m_index.resize(static_cast<std::size_t>(nOut));
            m_offset.resize(static_cast<std::size_t>(nOut));
            m_input.resize(static_cast<std::size_t>(nIn));
            // The walk of both passes, once.
            std::int64_t j = 1;
            std::int32_t i = 1;
            for (; i < nOut; ++i) {
                const double t = i * dtOut;
                while (j * dtIn - t < 0) ++j;
                if (j >= nIn) break;
                m_index[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(j);
                m_offset[static_cast<std::size_t>(i)] = t - (j - 1) * dtIn;
            }
            m_reached = i;
            m_rate = rate;
            m_count = count;
        }
    } catch (const std::bad_alloc&) {
        return ConvertStatus::OutOfMemory;
    } catch (const std::length_error&) {
        return ConvertStatus::OutOfMemory;
    }
    double* input = m_input.data();
    for (std::int32_t j = 0; j < nIn; ++j) input[j] = in[j];
    const KeptGrid kept{grid, m_index.data(), m_offset.data(), input, m_reached};

    result[0] = in[0];
    std::int16_t* values = result.data();
    // Outputs whose both shares exist go two at a time; the few at either end, where
    // a pass no longer reaches, one at a time.
    const std::int32_t bothFrom = std::max(1, nOut - m_reached);
    std::int32_t i = 1;
    for (; i < std::min(bothFrom, nOut - 1); ++i) values[i] = kept.Output(i);
#if DTMF_CONVERT_SSE2
    const std::int32_t bothTo = std::min(m_reached, nOut - 1);
    for (; i + 1 < bothTo; i += 2) kept.OutputPair(i, values);
#endif
    for (; i + 1 < nOut; ++i) values[i] = kept.Output(i);
    result[static_cast<std::size_t>(nOut - 1)] = in[nIn - 1];
    out.swap(result);
    return ConvertStatus::Ok;
}

}  // namespace dtmf

// The conversion's values as the recogniser keeps them: floats, stereo frames folded to mono.
// The loops are in pending_sink_scalar.cpp and, for the SSE2 baseline of x86, in
// pending_sink_sse2.cpp.
#pragma once

#include <cstdint>

#include "dtmf/convert_rate.h"
#include "dtmf/simd_targets.h"

namespace dtmf {
namespace detail {

// Every value and every sum of two is exact in single precision, and so is half of such a
// sum: eight values at a time give the same floats as one at a time.
namespace scalar {
// out[i] = values[i], for i below count.
void WidenMono(const std::int16_t* values, std::int32_t count, float* out) noexcept;
// out[i] = the mean of frame i's two values, for i below frames.
void FoldStereo(const std::int16_t* values, std::int32_t frames, float* out) noexcept;
}  // namespace scalar

#if DTMF_HAVE_SSE2
// The same in whole vectors, the values left over by the portable loops.
namespace sse2 {
void WidenMono(const std::int16_t* values, std::int32_t count, float* out) noexcept;
void FoldStereo(const std::int16_t* values, std::int32_t frames, float* out) noexcept;
}  // namespace sse2
#endif

// Folds the converted values into the pending samples as they arrive: value `from` of the
// block (a frame's first) and those after it, from out on.
class PendingSink final : public ConvertedSink {
public:
    static constexpr std::int32_t kMono = 1;
    static constexpr std::int32_t kStereo = 2;

    PendingSink(float* out, std::int32_t channels, std::int32_t from = 0)
        : m_out(out), m_channels(channels), m_from(from) {}

    // A mono block's values go straight into the pending samples, as exact floats.
    float* FloatValues() noexcept override { return m_channels == kMono ? m_out : nullptr; }

    void Take(std::int32_t first, const std::int16_t* values, std::int32_t count) noexcept override {
#if DTMF_HAVE_SSE2
        namespace loops = sse2;
#else
        namespace loops = scalar;
#endif
        if (m_channels == kMono) return loops::WidenMono(values, count, m_out + (first - m_from));
        // Pieces keep frames whole; an odd last value is half a frame and is dropped.
        loops::FoldStereo(values, count / kStereo, m_out + (first - m_from) / kStereo);
    }

private:
    float* m_out;
    std::int32_t m_channels;
    std::int32_t m_from;
};

}  // namespace detail
}  // namespace dtmf

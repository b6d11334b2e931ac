// The conversion's values as the recogniser keeps them: floats, stereo frames folded to mono.
#pragma once

#include <cstdint>

#include "dtmf/convert_rate.h"
#include "dtmf/simd_targets.h"

namespace dtmf {
namespace detail {

// Folds the converted values into the pending samples as they arrive: value `from` of the
// block (a frame's first) and those after it, from out on.
class PendingSink final : public ConvertedSink {
public:
    PendingSink(float* out, std::int32_t channels, std::int32_t from = 0)
        : m_out(out), m_channels(channels), m_from(from) {}

    // A mono block's values go straight into the pending samples, as exact floats.
    float* FloatValues() noexcept override { return m_channels == kMono ? m_out : nullptr; }

    // Every value and every sum of two is exact in single precision, and so is half of
    // such a sum: eight values at a time give the same floats as one at a time.
    void Take(std::int32_t first, const std::int16_t* values, std::int32_t count) noexcept override {
        std::int32_t i = 0;
        if (m_channels == kMono) {
            float* out = m_out + (first - m_from);
#if DTMF_HAVE_SSE2
            for (; i + 8 <= count; i += 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
                _mm_storeu_ps(out + i, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16)));
                _mm_storeu_ps(out + i + 4, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16)));
            }
#endif
            for (; i < count; ++i) out[i] = values[i];
            return;
        }
        // Pieces keep frames whole; an odd last value is half a frame and is dropped.
        float* out = m_out + (first - m_from) / kStereo;
        const std::int32_t frames = count / kStereo;
#if DTMF_HAVE_SSE2
        const __m128i ones = _mm_set1_epi16(1);
        const __m128 half = _mm_set1_ps(0.5f);
        for (; i + 4 <= frames; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + kStereo * i));
            _mm_storeu_ps(out + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm_madd_epi16(v, ones)), half));
        }
#endif
        for (; i < frames; ++i) {
            const double left = values[kStereo * i];
            const double right = values[kStereo * i + 1];
            out[i] = static_cast<float>((left + right) / kStereo);
        }
    }

private:
    static constexpr std::int32_t kMono = 1;
    static constexpr std::int32_t kStereo = 2;

    float* m_out;
    std::int32_t m_channels;
    std::int32_t m_from;
};

}  // namespace detail
}  // namespace dtmf

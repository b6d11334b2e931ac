// The pending samples from converted values with SSE2: eight mono values or four stereo
// frames at a time.
#include <cstdint>

#include "pending_sink.h"

#if DTMF_HAVE_SSE2
namespace dtmf {
namespace detail {
namespace sse2 {

void WidenMono(const std::int16_t* values, std::int32_t count, float* out) noexcept {
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
        _mm_storeu_ps(out + i, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16)));
        _mm_storeu_ps(out + i + 4, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16)));
    }
    scalar::WidenMono(values + i, count - i, out + i);
}

void FoldStereo(const std::int16_t* values, std::int32_t frames, float* out) noexcept {
    constexpr std::int32_t kStereo = PendingSink::kStereo;
    const __m128i ones = _mm_set1_epi16(1);
    const __m128 half = _mm_set1_ps(0.5f);
    std::int32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + kStereo * i));
        _mm_storeu_ps(out + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm_madd_epi16(v, ones)), half));
    }
    scalar::FoldStereo(values + kStereo * i, frames - i, out + i);
}

}  // namespace sse2
}  // namespace detail
}  // namespace dtmf
#endif

#include "grid_interpolation.h"

#include <algorithm>

#include "simd_targets.h"

namespace dtmf::detail {
namespace {

constexpr std::size_t kGroup = 8;
// Longer periods (rates sharing few factors with 88200) would make the tables large for a rare rate.
constexpr std::size_t kMaxVectorPeriod = 4096;

#if DTMF_HAVE_AVX2
// As the one-at-a-time loop: pair[0] + fraction * (pair[1] - pair[0]), clamped, offset by
// 32768.5, truncated. max(v, low) takes the low bound for a NaN, which the one-at-a-time loop
// turns into -32768 as well; every value packed lies in 16 bits, so packing saturates nothing.
DTMF_TARGET_AVX2 void InterpolateAvx2(const float*& periodFrames, std::size_t& phase, std::size_t groups,
                                      std::int16_t* out, const std::int32_t* frames, const float* fractions,
                                      const std::int32_t* offsets, const std::uint32_t* nextPhase,
                                      const std::int32_t* advance) noexcept {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i bias = _mm256_set1_epi32(32768);
    const __m256 low = _mm256_set1_ps(-32768.0f);
    const __m256 high = _mm256_set1_ps(32767.0f);
    const __m256 half = _mm256_set1_ps(32768.5f);
    const float* base = periodFrames;
    std::size_t at = phase;
    for (std::size_t g = 0; g < groups; ++g) {
        const __m256 eight = _mm256_loadu_ps(base + frames[at]);
        const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + kGroup * at));
        const __m256 before = _mm256_permutevar8x32_ps(eight, index);
        const __m256 after = _mm256_permutevar8x32_ps(eight, _mm256_add_epi32(index, one));
        const __m256 fraction = _mm256_loadu_ps(fractions + at);
        __m256 value = _mm256_add_ps(before, _mm256_mul_ps(fraction, _mm256_sub_ps(after, before)));
        value = _mm256_min_ps(_mm256_max_ps(value, low), high);
        const __m256i whole = _mm256_sub_epi32(_mm256_cvttps_epi32(_mm256_add_ps(value, half)), bias);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(whole, whole), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kGroup * g), _mm256_castsi256_si128(packed));
        base += advance[at];
        at = nextPhase[at];
    }
    periodFrames = base;
    phase = at;
}
#endif

}  // namespace

GridGroups::GridGroups(const std::vector<std::int32_t>& frames, const std::vector<float>& fractions,
                       std::int64_t inStep) {
#if DTMF_HAVE_AVX2
    const std::size_t period = frames.size();
    if (period == 0 || period > kMaxVectorPeriod) return;
    // Sample p + k of the stream, counted from the period of sample p.
    const auto frameAt = [&](std::size_t q) {
        return static_cast<std::int64_t>(frames[q % period]) + static_cast<std::int64_t>(q / period) * inStep;
    };
    std::vector<std::int32_t> offsets(period * kGroup);
    for (std::size_t p = 0; p < period; ++p) {
        for (std::size_t k = 0; k < kGroup; ++k) {
            const std::int64_t offset = frameAt(p + k) - frameAt(p);
            // The frame after the last sample's must lie within the eight loaded.
            if (offset + 1 >= static_cast<std::int64_t>(kGroup)) return;
            offsets[p * kGroup + k] = static_cast<std::int32_t>(offset);
        }
    }
    m_frames = frames;
    m_fractions.resize(period + kGroup - 1);
    for (std::size_t q = 0; q < m_fractions.size(); ++q) m_fractions[q] = fractions[q % period];
    m_offsets = std::move(offsets);
    m_nextPhase.resize(period);
    m_advance.resize(period);
    for (std::size_t p = 0; p < period; ++p) {
        m_nextPhase[p] = static_cast<std::uint32_t>((p + kGroup) % period);
        m_advance[p] = static_cast<std::int32_t>(static_cast<std::int64_t>((p + kGroup) / period) * inStep);
    }
#else
    (void)frames;
    (void)fractions;
    (void)inStep;
#endif
}

void GridGroups::Interpolate(const float*& periodFrames, std::size_t& phase, std::size_t groups,
                             std::int16_t* out) const noexcept {
#if DTMF_HAVE_AVX2
    InterpolateAvx2(periodFrames, phase, groups, out, m_frames.data(), m_fractions.data(), m_offsets.data(),
                    m_nextPhase.data(), m_advance.data());
#else
    (void)periodFrames;
    (void)phase;
    (void)groups;
    (void)out;
#endif
}

}  // namespace dtmf::detail

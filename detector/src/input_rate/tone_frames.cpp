/*
 * Measures how strong each key tone is in overlapping windows of a sample stream. Process runs one
 * recurrence per tone, plus running sums, over the current sub-block. When that fills, EndSubBlock
 * stores its results in a ring, clears the running state and, once the ring is full, combines the
 * stored sub-blocks into one frame. Partial sub-blocks and the ring carry over between calls, so
 * samples must come in stream order but may be split into blocks of whatever size.
 */
#include "tone_frames.h"

#include <algorithm>
#include <cmath>

#include "dtmf/keypad.h"
#include "simd_targets.h"

namespace dtmf::detail {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSubBlockSeconds = 0.005;

}  // namespace

// At least one sample, since Process would never advance with a sub-block of zero. At 8000 Hz this
// gives 40 samples; at 11025 Hz, 55.125 rounds to 55.
std::int64_t ToneFrames::SubBlockSamplesAt(std::int32_t analysisRate) noexcept {
    return std::max<std::int64_t>(1, std::llround(kSubBlockSeconds * analysisRate));
}

ToneFrames::ToneFrames(std::int32_t analysisRate, std::int64_t firstSubBlock)
    : m_subBlock(static_cast<std::size_t>(SubBlockSamplesAt(analysisRate))), m_ended(firstSubBlock) {
    for (std::size_t t = 0; t < kToneCount; ++t) {
        const double hz = t < 4 ? kNominalRowHz[t] : kNominalColumnHz[t - 4];
        const double w = 2.0 * kPi * hz / analysisRate;
        m_coefficient[t] = static_cast<float>(2.0 * std::cos(w));
        m_cos[t] = static_cast<float>(std::cos(w));
        m_sin[t] = static_cast<float>(std::sin(w));
        // The Goertzel value y = s1 - e^-jw s2 is sum x[n] e^jw(N-1-n); the sub-block at place k
        // of a window starts k N samples after the window's first.
        const double n = static_cast<double>(m_subBlock);
        for (std::size_t k = 0; k < kSubBlocksPerWindow; ++k) {
            // With 40-sample sub-blocks, place 2 turns by -119 w: the recurrence refers its sum to
            // the sub-block's last sample, which is sample 119 of the window.
            m_place[k][t] = std::polar(1.0, -w * (static_cast<double>(k) * n + n - 1.0));
        }
    }
}

void ToneFrames::Process(const float* samples, std::size_t count, std::vector<ToneFrame>& frames) {
    std::size_t at = 0;
    while (at < count) {
        // A run stops at the end of the sub-block or of the input, whichever is nearer: with 30 of
        // 40 samples filled and 25 given, the runs are 10 and 15.
        const std::size_t run = std::min(count - at, m_subBlock - m_filled);
        const float* x = samples + at;
        float sum = m_sum;
        float squares = m_sumSquares;
#if DTMF_HAVE_SSE2
        // Aligned loads, which rely on the alignas(16) of these arrays; the last four tones start
        // 16 bytes in.
        const __m128 c0 = _mm_load_ps(m_coefficient.data());
        const __m128 c1 = _mm_load_ps(m_coefficient.data() + 4);
        __m128 a1 = _mm_load_ps(m_s1.data());
        __m128 b1 = _mm_load_ps(m_s1.data() + 4);
        __m128 a2 = _mm_load_ps(m_s2.data());
        __m128 b2 = _mm_load_ps(m_s2.data() + 4);
        for (std::size_t i = 0; i < run; ++i) {
            const __m128 sample = _mm_set1_ps(x[i]);
            const __m128 a0 = _mm_sub_ps(_mm_add_ps(sample, _mm_mul_ps(c0, a1)), a2);
            const __m128 b0 = _mm_sub_ps(_mm_add_ps(sample, _mm_mul_ps(c1, b1)), b2);
            a2 = a1;
            a1 = a0;
            b2 = b1;
            b1 = b0;
            sum += x[i];
            squares += x[i] * x[i];
        }
        _mm_store_ps(m_s1.data(), a1);
        _mm_store_ps(m_s1.data() + 4, b1);
        _mm_store_ps(m_s2.data(), a2);
        _mm_store_ps(m_s2.data() + 4, b2);
#else
        for (std::size_t i = 0; i < run; ++i) {
            for (std::size_t t = 0; t < kToneCount; ++t) {
                const float s0 = x[i] + m_coefficient[t] * m_s1[t] - m_s2[t];
                m_s2[t] = m_s1[t];
                m_s1[t] = s0;
            }
            sum += x[i];
            squares += x[i] * x[i];
        }
#endif
        m_sum = sum;
        m_sumSquares = squares;
        m_filled += run;
        at += run;
        if (m_filled == m_subBlock) EndSubBlock(frames);
    }
}

void ToneFrames::EndSubBlock(std::vector<ToneFrame>& frames) {
    SubBlock& block = m_recent[static_cast<std::size_t>(m_ended % kSubBlocksPerWindow)];
    for (std::size_t t = 0; t < kToneCount; ++t) {
        // The real and imaginary parts of s1 - (cos w - j sin w) s2.
        block.re[t] = m_s1[t] - m_cos[t] * m_s2[t];
        block.im[t] = m_sin[t] * m_s2[t];
    }
    block.sum = m_sum;
    block.sumSquares = m_sumSquares;
    // Starting again from zero keeps a sub-block's values free of earlier samples, so the same
    // values can serve each window it falls in.
    m_s1.fill(0.0f);
    m_s2.fill(0.0f);
    m_sum = 0.0f;
    m_sumSquares = 0.0f;
    m_filled = 0;
    ++m_ended;
    // A detector started at sub-block 10 gives its first frame at index 13.
    if (++m_heard < static_cast<std::int64_t>(kSubBlocksPerWindow)) return;

    ToneFrame frame;
    frame.index = m_ended - 1;
    const double samples = static_cast<double>(m_subBlock * kSubBlocksPerWindow);
    double sum = 0.0;
    double squares = 0.0;
    std::array<double, kToneCount> re{};
    std::array<double, kToneCount> im{};
    for (std::size_t k = 0; k < kSubBlocksPerWindow; ++k) {
        // m_ended has already moved on, so its slot holds the oldest sub-block: after sub-block 7
        // ends, k = 0 to 3 reads sub-blocks 4 to 7.
        const SubBlock& part = m_recent[static_cast<std::size_t>((m_ended + static_cast<std::int64_t>(k)) %
                                                                 kSubBlocksPerWindow)];
        for (std::size_t t = 0; t < kToneCount; ++t) {
            const double a = m_place[k][t].real();
            const double b = m_place[k][t].imag();
            const double c = part.re[t];
            const double d = part.im[t];
            re[t] += a * c - b * d;
            im[t] += a * d + b * c;
        }
        sum += part.sum;
        squares += part.sumSquares;
    }
    for (std::size_t t = 0; t < kToneCount; ++t) {
        // A sine of peak A sums to about A N / 2, hence the factor 2 / N: over 160 samples, a
        // magnitude of 80000 means an amplitude of 1000.
        frame.amplitude[t] = static_cast<float>(2.0 * std::sqrt(re[t] * re[t] + im[t] * im[t]) / samples);
    }
    // Rounding can take the difference slightly below zero when the window is nearly constant, so
    // it is held at zero.
    frame.meanSquare = static_cast<float>(std::max(0.0, (squares - sum * sum / samples) / samples));
    frames.push_back(frame);
}

void ToneFrames::Record(StateRecord& record) const {
    record.Add(m_ended);
    // Past a full window the count no longer changes what is computed, so it is capped; otherwise
    // detectors started at different points would never record the same state.
    record.Add(std::min<std::int64_t>(m_heard, static_cast<std::int64_t>(kSubBlocksPerWindow)));
    record.Add(static_cast<std::uint64_t>(m_filled));
    record.AddSequence(m_s1);
    record.AddSequence(m_s2);
    record.Add(m_sum);
    record.Add(m_sumSquares);
    for (const SubBlock& block : m_recent) {
        record.AddSequence(block.re);
        record.AddSequence(block.im);
        record.Add(block.sum);
        record.Add(block.sumSquares);
    }
}

}  // namespace dtmf::detail

/*
 * Measures the DTMF tones over a sliding window and appends one frame per finished sub-block once
 * a whole window has been heard. Process runs a Goertzel recurrence for the eight nominal tones,
 * and through RunProbes for frequencies slightly off them, cutting the input at sub-block ends.
 * EndSubBlock stores each sub-block's complex values in a ring, clears the recurrences and sums
 * the ring after turning its parts to a common phase, so older samples are never read again. It
 * must advance m_ended before calling EndProbes, since both find the oldest slot from that count.
 */
#include "tone_frames.h"

#include <algorithm>
#include <cmath>

#include "dtmf/keypad.h"
#include "dtmf/math_constants.h"
#include "dtmf/simd_targets.h"

namespace dtmf::detail {
namespace {

constexpr double kSubBlockSeconds = 0.005;

}  // namespace

// Rounded to whole samples: 40 at 8000 Hz, and 55 at 11025 Hz, where 5 ms would be 55.125.
std::int64_t ToneFrames::SubBlockSamplesAt(std::int32_t analysisRate) noexcept {
    return std::max<std::int64_t>(1, std::llround(kSubBlockSeconds * analysisRate));
}

ToneFrames::ToneFrames(std::int32_t analysisRate, std::int64_t firstSubBlock,
                       const std::vector<double>& probeOffsets)
    : m_subBlock(static_cast<std::size_t>(SubBlockSamplesAt(analysisRate))),
      m_ended(firstSubBlock),
      m_probeCount(probeOffsets.size() * kToneCount) {
    const double n = static_cast<double>(m_subBlock);
    for (std::size_t f = 0; f < m_probeCount; ++f) {
        // Probes are laid out offset by offset, with the eight tones inside each: f = 10 is tone 2
        // at offset 1. EndProbes undoes the same layout with f % kToneCount.
        const std::size_t t = f % kToneCount;
        const double nominal = t < 4 ? kNominalRowHz[t] : kNominalColumnHz[t - 4];
        const double w = 2.0 * kPi * nominal * (1.0 + probeOffsets[f / kToneCount]) / analysisRate;
        m_probeCoefficient.push_back(static_cast<float>(2.0 * std::cos(w)));
        m_probeCos.push_back(static_cast<float>(std::cos(w)));
        m_probeSin.push_back(static_cast<float>(std::sin(w)));
        std::array<std::complex<double>, kSubBlocksPerWindow> place{};
        for (std::size_t k = 0; k < kSubBlocksPerWindow; ++k)
            place[k] = std::polar(1.0, -w * (static_cast<double>(k) * n + n - 1.0));
        m_probePlace.push_back(place);
    }
    m_probeS1.assign(m_probeCount, 0.0f);
    m_probeS2.assign(m_probeCount, 0.0f);
    for (std::size_t k = 0; k < kSubBlocksPerWindow; ++k) {
        m_probeRe[k].assign(m_probeCount, 0.0f);
        m_probeIm[k].assign(m_probeCount, 0.0f);
    }
    for (std::size_t t = 0; t < kToneCount; ++t) {
        const double hz = t < 4 ? kNominalRowHz[t] : kNominalColumnHz[t - 4];
        const double w = 2.0 * kPi * hz / analysisRate;
        m_coefficient[t] = static_cast<float>(2.0 * std::cos(w));
        m_cos[t] = static_cast<float>(std::cos(w));
        m_sin[t] = static_cast<float>(std::sin(w));
        // The Goertzel value y = s1 - e^-jw s2 is sum x[n] e^jw(N-1-n); the sub-block at place k
        // of a window starts k N samples after the window's first.
        for (std::size_t k = 0; k < kSubBlocksPerWindow; ++k) {
            m_place[k][t] = std::polar(1.0, -w * (static_cast<double>(k) * n + n - 1.0));
        }
    }
}

void ToneFrames::Process(const float* samples, std::size_t count, std::vector<ToneFrame>& frames) {
    std::size_t at = 0;
    while (at < count) {
        // A run never crosses a sub-block end. With 40 samples to a sub-block, 30 filled and 25
        // arriving, the first run is 10 and closes it, and the next run puts 15 into the new one.
        // The recurrences live in members between runs, so the way the input is cut does not
        // change the result.
        const std::size_t run = std::min(count - at, m_subBlock - m_filled);
        const float* x = samples + at;
        float sum = m_sum;
        float squares = m_sumSquares;
#if DTMF_HAVE_SSE2
        // The aligned loads and stores need the member arrays on 16-byte boundaries; the probe
        // vectors in RunProbes use unaligned ones instead.
        const __m128 c0 = _mm_load_ps(m_coefficient.data());
        const __m128 c1 = _mm_load_ps(m_coefficient.data() + 4);
        __m128 a1 = _mm_load_ps(m_s1.data());
        __m128 b1 = _mm_load_ps(m_s1.data() + 4);
        __m128 a2 = _mm_load_ps(m_s2.data());
        __m128 b2 = _mm_load_ps(m_s2.data() + 4);
        for (std::size_t i = 0; i < run; ++i) {
            const __m128 sample = _mm_set1_ps(x[i]);
            // Same order of operations as the plain loop, (x + c * s1) - s2; regrouping would
            // round differently and the two builds could part.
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
        if (m_probeCount > 0) RunProbes(x, run);
        m_filled += run;
        at += run;
        if (m_filled == m_subBlock) EndSubBlock(frames);
    }
}

// Each frequency's recurrence in the order the nominal tones' is written, whatever the width.
void ToneFrames::RunProbes(const float* x, std::size_t count) {
#if DTMF_HAVE_SSE2
    // Steps of four never run past the end, because m_probeCount is a multiple of kToneCount.
    // Going through all samples per group, where the plain loop goes through all frequencies per
    // sample, changes nothing, as no frequency uses another's state.
    for (std::size_t f = 0; f < m_probeCount; f += 4) {
        const __m128 c = _mm_loadu_ps(m_probeCoefficient.data() + f);
        __m128 s1 = _mm_loadu_ps(m_probeS1.data() + f);
        __m128 s2 = _mm_loadu_ps(m_probeS2.data() + f);
        for (std::size_t i = 0; i < count; ++i) {
            const __m128 s0 = _mm_sub_ps(_mm_add_ps(_mm_set1_ps(x[i]), _mm_mul_ps(c, s1)), s2);
            s2 = s1;
            s1 = s0;
        }
        _mm_storeu_ps(m_probeS1.data() + f, s1);
        _mm_storeu_ps(m_probeS2.data() + f, s2);
    }
#else
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t f = 0; f < m_probeCount; ++f) {
            const float s0 = x[i] + m_probeCoefficient[f] * m_probeS1[f] - m_probeS2[f];
            m_probeS2[f] = m_probeS1[f];
            m_probeS1[f] = s0;
        }
    }
#endif
}

// Keeps the sub-block's probe values in ring slot `slot` and, once a window is done, gives each
// tone the level of the loudest of its nominal and probe frequencies.
void ToneFrames::EndProbes(std::size_t slot, ToneFrame& frame, bool windowDone) {
    for (std::size_t f = 0; f < m_probeCount; ++f) {
        m_probeRe[slot][f] = m_probeS1[f] - m_probeCos[f] * m_probeS2[f];
        m_probeIm[slot][f] = m_probeSin[f] * m_probeS2[f];
    }
    // Cleared even when no window is done yet, so that the next sub-block starts from rest as the
    // nominal tones do.
    std::fill(m_probeS1.begin(), m_probeS1.end(), 0.0f);
    std::fill(m_probeS2.begin(), m_probeS2.end(), 0.0f);
    if (!windowDone) return;
    frame.probed = true;
    // Starting from the nominal amplitudes means a probe can only raise a tone's level.
    frame.probedAmplitude = frame.amplitude;
    const double samples = static_cast<double>(m_subBlock * kSubBlocksPerWindow);
    for (std::size_t f = 0; f < m_probeCount; ++f) {
        double re = 0.0;
        double im = 0.0;
        for (std::size_t k = 0; k < kSubBlocksPerWindow; ++k) {
            // m_ended is already one past the newest sub-block, so its slot holds the oldest. Were
            // a window four sub-blocks, after sub-block 9 m_ended is 10 and k = 0 to 3 read slots
            // 2, 3, 0, 1, holding sub-blocks 6, 7, 8, 9. This order must match the places the
            // phase factors were made for.
            const auto part = static_cast<std::size_t>((m_ended + static_cast<std::int64_t>(k)) %
                                                       static_cast<std::int64_t>(kSubBlocksPerWindow));
            const double a = m_probePlace[f][k].real();
            const double b = m_probePlace[f][k].imag();
            const double c = m_probeRe[part][f];
            const double d = m_probeIm[part][f];
            re += a * c - b * d;
            im += a * d + b * c;
        }
        const auto amplitude = static_cast<float>(2.0 * std::sqrt(re * re + im * im) / samples);
        float& tone = frame.probedAmplitude[f % kToneCount];
        tone = std::max(tone, amplitude);
    }
}

void ToneFrames::EndSubBlock(std::vector<ToneFrame>& frames) {
    // Taken before m_ended advances; this overwrites the sub-block that has just left the window.
    const auto slot = static_cast<std::size_t>(m_ended % kSubBlocksPerWindow);
    SubBlock& block = m_recent[slot];
    for (std::size_t t = 0; t < kToneCount; ++t) {
        block.re[t] = m_s1[t] - m_cos[t] * m_s2[t];
        block.im[t] = m_sin[t] * m_s2[t];
    }
    block.sum = m_sum;
    block.sumSquares = m_sumSquares;
    // Each sub-block starts from zero state, so its value depends on its own samples alone and can
    // be dropped from the window later.
    m_s1.fill(0.0f);
    m_s2.fill(0.0f);
    m_sum = 0.0f;
    m_sumSquares = 0.0f;
    m_filled = 0;
    ++m_ended;
    // Past a window's worth, how many more have ended matters no longer: counting stops there,
    // so that channels heard from different starts come to the same state.
    constexpr auto kWindow = static_cast<std::int64_t>(kSubBlocksPerWindow);
    if (m_heard < kWindow) ++m_heard;
    if (m_heard < kWindow) {
        // The probe values are stored even before the first full window, as that window will need
        // them; EndProbes leaves this frame untouched.
        ToneFrame none;
        if (m_probeCount > 0) EndProbes(slot, none, false);
        return;
    }

    ToneFrame frame;
    // A frame carries the index of the last sub-block in its window.
    frame.index = m_ended - 1;
    const double samples = static_cast<double>(m_subBlock * kSubBlocksPerWindow);
    double sum = 0.0;
    double squares = 0.0;
    std::array<double, kToneCount> re{};
    std::array<double, kToneCount> im{};
    for (std::size_t k = 0; k < kSubBlocksPerWindow; ++k) {
        const SubBlock& part = m_recent[static_cast<std::size_t>((m_ended + static_cast<std::int64_t>(k)) %
                                                                 kSubBlocksPerWindow)];
        for (std::size_t t = 0; t < kToneCount; ++t) {
            const double a = m_place[k][t].real();
            const double b = m_place[k][t].imag();
            const double c = part.re[t];
            const double d = part.im[t];
            // Complex product written out: the stored value times the phase factor for its place,
            // which lets the parts add as if the window had been one long run.
            re[t] += a * c - b * d;
            im[t] += a * d + b * c;
        }
        sum += part.sum;
        squares += part.sumSquares;
    }
    for (std::size_t t = 0; t < kToneCount; ++t) {
        // A steady tone of amplitude A sums to a magnitude near A * N / 2, hence the 2 / N: over
        // 160 samples, 80000 gives back 1000.
        frame.amplitude[t] = static_cast<float>(2.0 * std::sqrt(re[t] * re[t] + im[t] * im[t]) / samples);
    }
    // Mean square about the window's mean, so a constant offset does not count as energy. Samples
    // 3, 5, 3, 5 have sum 16 and squares 68, giving (68 - 64) / 4 = 1. Rounding in the float sums
    // can push a nearly constant window slightly below zero, hence the clamp.
    frame.meanSquare = static_cast<float>(std::max(0.0, (squares - sum * sum / samples) / samples));
    if (m_probeCount > 0) EndProbes(slot, frame, true);
    frames.push_back(frame);
}

}  // namespace dtmf::detail

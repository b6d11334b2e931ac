#include "gain_stage.h"

#include <algorithm>
#include <cmath>

#include "simd_targets.h"

namespace dtmf::detail {
namespace {

// 5 ms chunks keep the lookahead delay short; a lookback of 100 ms spans the shortest pause
// between keys, so the gain does not rise into the noise between two tones and fall again.
constexpr double kChunkSeconds = 0.005;
constexpr std::size_t kLookbackChunks = 20;
// Peak the gain aims at, just below full scale: the recogniser's floor applies to the level in
// the bin it tests, and a tone 1.5 % off nominal lies between bins, about 15 dB below its own
// level there; at -10 dBFS per tone that bin sits at the floor. Interpolation never overshoots
// its neighbours, so nothing clips.
constexpr float kTargetPeak = 31000.0f;

}  // namespace

GainStage::GainStage(std::int32_t rate, double maxGainDb)
    : m_chunkFrames(std::max<std::int64_t>(1, std::llround(kChunkSeconds * rate))),
      m_maxGain(static_cast<float>(std::pow(10.0, std::max(0.0, maxGainDb) / 20.0))) {}

void GainStage::Record(StateRecord& record) const {
    record.AddSequence(m_open.data(), m_open.size());
    record.Add(static_cast<std::uint64_t>(m_held.size()));
    for (const std::vector<float>& chunk : m_held) record.AddSequence(chunk.data(), chunk.size());
    record.AddSequence(m_peaks);
    record.Add(m_lastGain);
}

void GainStage::Process(const std::vector<float>& input, std::vector<float>& output) {
    const auto chunkFrames = static_cast<std::size_t>(m_chunkFrames);
    for (auto at = input.begin(); at != input.end();) {
        const std::size_t take =
            std::min(chunkFrames - m_open.size(), static_cast<std::size_t>(input.end() - at));
        m_open.insert(m_open.end(), at, at + static_cast<std::ptrdiff_t>(take));
        at += static_cast<std::ptrdiff_t>(take);
        if (m_open.size() < chunkFrames) break;
        CloseChunk();
        // A chunk leaves once the chunk after it is complete.
        if (m_held.size() == 2) EmitChunk(output, false);
    }
}

void GainStage::Flush(std::vector<float>& output) {
    if (!m_open.empty()) CloseChunk();
    while (!m_held.empty()) EmitChunk(output, m_held.size() == 1);
}

// The largest magnitude, 0 for none; a NaN is never the largest. The largest of a set does not
// depend on the order it is taken in.
float GainStage::PeakOf(const std::vector<float>& samples) noexcept {
    float peak = 0.0f;
    std::size_t i = 0;
#if DTMF_HAVE_SSE2
    if (samples.size() >= 4) {
        const __m128 sign = _mm_set1_ps(-0.0f);
        __m128 lanes = _mm_setzero_ps();
        for (; i + 4 <= samples.size(); i += 4) {
            // max(a, b) is b when a is a NaN, as std::max(peak, NaN) keeps the peak.
            lanes = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(samples.data() + i)), lanes);
        }
        float each[4];
        _mm_storeu_ps(each, lanes);
        for (const float v : each) peak = std::max(peak, v);
    }
#endif
    for (; i < samples.size(); ++i) peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

void GainStage::CloseChunk() {
    const float peak = PeakOf(m_open);
    m_peaks.push_back(peak);
    m_held.push_back(std::move(m_open));
    // The buffer of a chunk emitted before, so that chunks cost no allocation.
    m_open = std::move(m_spare);
    m_spare = {};
    m_open.clear();
    m_open.reserve(static_cast<std::size_t>(m_chunkFrames));
}

void GainStage::EmitChunk(std::vector<float>& output, bool last) {
    // m_peaks ends with the held chunks: this one and (unless last) the one after it.
    const std::size_t after = last ? 0 : 1;
    const float loudest = *std::max_element(m_peaks.begin(), m_peaks.end());
    const float gain = loudest > 0.0f ? std::clamp(kTargetPeak / loudest, 1.0f, m_maxGain) : m_maxGain;
    const std::vector<float>& chunk = m_held.front();
    const float from = m_lastGain < 0.0f ? gain : m_lastGain;
    const auto n = static_cast<float>(chunk.size());
    const std::size_t base = output.size();
    output.resize(base + chunk.size());
    float* const out = output.data() + base;
    std::size_t i = 0;
#if DTMF_HAVE_SSE2
    // Four samples at a time through the operations of the loop below, in its order.
    const __m128 start = _mm_set1_ps(from);
    const __m128 rise = _mm_set1_ps(gain - from);
    const __m128 count = _mm_set1_ps(n);
    const __m128 one = _mm_set1_ps(1.0f);
    __m128i index = _mm_setr_epi32(0, 1, 2, 3);
    for (; i + 4 <= chunk.size(); i += 4) {
        const __m128 step = _mm_add_ps(_mm_cvtepi32_ps(index), one);
        const __m128 g = _mm_add_ps(start, _mm_div_ps(_mm_mul_ps(rise, step), count));
        _mm_storeu_ps(out + i, _mm_mul_ps(_mm_loadu_ps(chunk.data() + i), g));
        index = _mm_add_epi32(index, _mm_set1_epi32(4));
    }
#endif
    for (; i < chunk.size(); ++i) {
        const float g = from + (gain - from) * (static_cast<float>(i) + 1.0f) / n;
        out[i] = chunk[i] * g;
    }
    m_lastGain = gain;
    m_spare = std::move(m_held.front());
    m_held.pop_front();
    // Keep the lookback: the peaks of this chunk and the kLookbackChunks before it, plus the held.
    while (m_peaks.size() > kLookbackChunks + 1 + after) m_peaks.pop_front();
}

}  // namespace dtmf::detail

// Gain staging before the recogniser, whose floor is fixed relative to full scale: quiet
// passages are lifted towards a target peak, by at most a bounded gain and never into clipping.
//
// The gain follows the peaks of short chunks. Each chunk's gain is set by the loudest chunk
// from kLookbackChunks before it to one after it, so that a tone keeps one gain while it lasts
// and a loud onset is met with a lowered gain before it arrives; between chunk centres the gain
// moves linearly, so a change adds no step to the signal. The chunk of lookahead delays the
// output by up to two chunks.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "state_record.h"

namespace dtmf::detail {

class GainStage {
public:
    GainStage(std::int32_t rate, double maxGainDb);

    // Appends the staged samples that `input` completes to `output`.
    void Process(const std::vector<float>& input, std::vector<float>& output);
    // Appends everything still held.
    void Flush(std::vector<float>& output);

    std::int64_t LatencyFrames() const noexcept { return 2 * m_chunkFrames; }
    std::int64_t ChunkFrames() const noexcept { return m_chunkFrames; }
    // Its state depends on the last kLookbackChunks + 2 chunks and the open one only (the last
    // gain is set by the peaks kept), so two stages fed the same frames for that long agree.
    void Record(StateRecord& record) const;

private:
    static float PeakOf(const std::vector<float>& samples) noexcept;
    void CloseChunk();
    void EmitChunk(std::vector<float>& output, bool last);

    std::int64_t m_chunkFrames;
    float m_maxGain;
    std::vector<float> m_open;              // samples of the chunk being filled
    std::deque<std::vector<float>> m_held;  // complete chunks awaiting their lookahead
    std::vector<float> m_spare;             // the buffer of the last chunk emitted
    std::deque<float> m_peaks;              // peaks of the lookback chunks, the held ones and the open one
    float m_lastGain = -1.0f;
};

}  // namespace dtmf::detail

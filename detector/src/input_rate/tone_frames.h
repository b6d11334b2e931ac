// The levels of the eight key tones in short windows of a channel at its analysis rate: Goertzel
// recurrences of all eight at once over sub-blocks of 5 ms, each sub-block's values turned into
// its share of the DFT of every window it is part of, and windows of four sub-blocks (20 ms) a
// sub-block apart. A window depends only on its own samples.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "state_record.h"

namespace dtmf::detail {

constexpr std::size_t kToneCount = 8;  // the four row tones, then the four column tones
constexpr std::size_t kSubBlocksPerWindow = 4;

struct ToneFrame {
    std::int64_t index = 0;                     // the window's last sub-block
    std::array<float, kToneCount> amplitude{};  // peak amplitude of each tone, in sample units
    float meanSquare = 0.0f;                    // of the window, its mean removed
};

class ToneFrames {
public:
    // `firstSubBlock`: the sub-block the first sample begins, for a channel heard from inside its
    // stream; frame indices stay those of the whole stream.
    explicit ToneFrames(std::int32_t analysisRate, std::int64_t firstSubBlock = 0);
    static std::int64_t SubBlockSamplesAt(std::int32_t analysisRate) noexcept;

    std::int64_t SubBlockSamples() const noexcept { return static_cast<std::int64_t>(m_subBlock); }

    // Appends the frames of the windows that `count` more samples complete.
    void Process(const float* samples, std::size_t count, std::vector<ToneFrame>& frames);
    void Record(StateRecord& record) const;

private:
    struct SubBlock {
        std::array<float, kToneCount> re{};
        std::array<float, kToneCount> im{};
        float sum = 0.0f;
        float sumSquares = 0.0f;
    };
    void EndSubBlock(std::vector<ToneFrame>& frames);

    std::size_t m_subBlock;
    alignas(16) std::array<float, kToneCount> m_coefficient{};  // 2 cos of each tone's angle per sample
    std::array<float, kToneCount> m_cos{};
    std::array<float, kToneCount> m_sin{};
    // The turn that brings a sub-block's values to its place k in a window: its DFT relative to
    // the window's first sample.
    std::array<std::array<std::complex<double>, kToneCount>, kSubBlocksPerWindow> m_place{};

    alignas(16) std::array<float, kToneCount> m_s1{};
    alignas(16) std::array<float, kToneCount> m_s2{};
    float m_sum = 0.0f;
    float m_sumSquares = 0.0f;
    std::size_t m_filled = 0;                              // samples of the current sub-block
    std::int64_t m_ended = 0;                              // index of the next sub-block to end
    std::int64_t m_heard = 0;                              // sub-blocks ended since the first sample
    std::array<SubBlock, kSubBlocksPerWindow> m_recent{};  // ring of the last sub-blocks
};

}  // namespace dtmf::detail

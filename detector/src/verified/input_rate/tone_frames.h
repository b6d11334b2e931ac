// The levels of the eight key tones in short windows of a channel at its analysis rate: Goertzel
// recurrences of all eight at once over sub-blocks of 5 ms, each sub-block's values turned into
// its share of the DFT of every window it is part of, and windows of four sub-blocks (20 ms) a
// sub-block apart. A window depends only on its own samples.
//
// A 20 ms window hears a tone at half its level 1.9 % from its frequency at 1633 Hz (2.5 % at
// 1209 Hz), so a key 2.5 % off nominal falls through. Where keys that far off must be heard too
// (redaction), each tone is also measured at probe frequencies beside its nominal one, and a
// window that holds no key at the nominal frequencies is looked at again with each tone at the
// loudest of them.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

#include "common/state_members.h"

namespace dtmf::detail {

constexpr std::size_t kToneCount = 8;  // the four row tones, then the four column tones
constexpr std::size_t kSubBlocksPerWindow = 4;

struct ToneFrame {
    std::int64_t index = 0;                     // the window's last sub-block
    std::array<float, kToneCount> amplitude{};  // peak amplitude of each tone, in sample units
    // With probes: each tone's amplitude at the loudest of its nominal and probe frequencies.
    bool probed = false;
    std::array<float, kToneCount> probedAmplitude{};
    float meanSquare = 0.0f;  // of the window, its mean removed
};

class ToneFrames {
public:
    // `firstSubBlock`: the sub-block the first sample begins, for a channel heard from inside its
    // stream; frame indices stay those of the whole stream.
    // `probeOffsets`: relative offsets from nominal (e.g. -0.02 and 0.02) at which every tone is
    // heard as well.
    explicit ToneFrames(std::int32_t analysisRate, std::int64_t firstSubBlock = 0,
                        const std::vector<double>& probeOffsets = {});
    static std::int64_t SubBlockSamplesAt(std::int32_t analysisRate) noexcept;

    std::int64_t SubBlockSamples() const noexcept { return static_cast<std::int64_t>(m_subBlock); }

    // Appends the frames of the windows that `count` more samples complete.
    void Process(const float* samples, std::size_t count, std::vector<ToneFrame>& frames);

private:
    friend struct StateAccess;

    struct SubBlock {
        std::array<float, kToneCount> re{};
        std::array<float, kToneCount> im{};
        float sum = 0.0f;
        float sumSquares = 0.0f;

        template <class Self>
        static auto StateMembers(Self& self) {
            return std::tie(self.re, self.im, self.sum, self.sumSquares);
        }
    };
    template <class Self>
    static auto StateMembers(Self& self) {
        return std::tie(self.m_ended, self.m_heard, self.m_filled, self.m_s1, self.m_s2, self.m_sum,
                        self.m_sumSquares, self.m_recent, self.m_probeS1, self.m_probeS2, self.m_probeRe,
                        self.m_probeIm);
    }
    // The tones' and probes' turns and coefficients the rate and the offsets give.
    template <class Self>
    static auto OtherMembers(Self& self) {
        return std::tie(self.m_subBlock, self.m_coefficient, self.m_cos, self.m_sin, self.m_place,
                        self.m_probeCount, self.m_probeCoefficient, self.m_probeCos, self.m_probeSin,
                        self.m_probePlace);
    }

    void EndSubBlock(std::vector<ToneFrame>& frames);
    // The probes' recurrences over `count` samples, and their share of the window ending now.
    void RunProbes(const float* x, std::size_t count);
    void EndProbes(std::size_t slot, ToneFrame& frame, bool windowDone);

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
    std::size_t m_filled = 0;  // samples of the current sub-block
    std::int64_t m_ended = 0;  // index of the next sub-block to end
    std::int64_t m_heard = 0;  // sub-blocks ended since the first sample, up to a window's
    std::array<SubBlock, kSubBlocksPerWindow> m_recent{};  // ring of the last sub-blocks

    // The probes: frequency p * kToneCount + t is tone t at the p-th offset. Laid out as the
    // nominal tones are, per frequency; the ring holds each sub-block's values.
    std::size_t m_probeCount = 0;
    std::vector<float> m_probeCoefficient;
    std::vector<float> m_probeCos;
    std::vector<float> m_probeSin;
    std::vector<std::array<std::complex<double>, kSubBlocksPerWindow>> m_probePlace;
    std::vector<float> m_probeS1;
    std::vector<float> m_probeS2;
    std::array<std::vector<float>, kSubBlocksPerWindow> m_probeRe;
    std::array<std::vector<float>, kSubBlocksPerWindow> m_probeIm;
};

}  // namespace dtmf::detail

// The most recent mono input frames, for checking presses against the audio they came from.
#pragma once

#include <cstdint>
#include <vector>

namespace dtmf::detail {

class SampleHistory {
public:
    explicit SampleHistory(std::int64_t capacityFrames)
        : m_ring(static_cast<std::size_t>(capacityFrames), 0.0f) {}

    void Append(const std::vector<float>& frames) {
        for (const float x : frames) {
            m_ring[static_cast<std::size_t>(m_end % static_cast<std::int64_t>(m_ring.size()))] = x;
            ++m_end;
        }
    }

    std::int64_t End() const noexcept { return m_end; }  // frames appended so far
    std::int64_t Begin() const noexcept {                // oldest frame still held
        const auto capacity = static_cast<std::int64_t>(m_ring.size());
        return m_end > capacity ? m_end - capacity : 0;
    }
    // Frame `frame`, which must lie in [Begin(), End()).
    float At(std::int64_t frame) const noexcept {
        return m_ring[static_cast<std::size_t>(frame % static_cast<std::int64_t>(m_ring.size()))];
    }

private:
    std::vector<float> m_ring;
    std::int64_t m_end = 0;
};

}  // namespace dtmf::detail

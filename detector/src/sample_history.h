// The most recent mono input frames, for checking presses against the audio they came from.
#pragma once

#include <algorithm>
#include <cstddef>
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

    // Frames [first, end), which must lie in [Begin(), End()), into `out`.
    void Copy(std::int64_t first, std::int64_t end, std::vector<float>& out) const {
        out.resize(static_cast<std::size_t>(end - first));
        const auto capacity = static_cast<std::int64_t>(m_ring.size());
        std::size_t done = 0;
        for (std::int64_t frame = first; frame < end;) {
            const std::int64_t at = frame % capacity;
            const std::int64_t run = std::min(end - frame, capacity - at);
            std::copy(m_ring.begin() + at, m_ring.begin() + at + run,
                      out.begin() + static_cast<std::ptrdiff_t>(done));
            done += static_cast<std::size_t>(run);
            frame += run;
        }
    }

private:
    std::vector<float> m_ring;
    std::int64_t m_end = 0;
};

}  // namespace dtmf::detail

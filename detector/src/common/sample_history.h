// The most recent mono input frames, for checking presses against the audio they came from.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

#include "state_members.h"

namespace dtmf::detail {

// The history as it stood when a press was released: the frames [Begin(), End()) of then.
// Checks on other threads read it while later frames are appended; the ring's spare room keeps
// those frames in place for as long as the owner lets checks run behind (SampleHistory::Spare).
class HistoryView {
public:
    HistoryView(const std::vector<float>& ring, std::int64_t end, std::int64_t capacity) noexcept
        : m_ring(&ring), m_end(end), m_capacity(capacity) {}

    std::int64_t End() const noexcept { return m_end; }
    std::int64_t Begin() const noexcept { return m_end > m_capacity ? m_end - m_capacity : 0; }
    // Frames [first, end), which must lie in [Begin(), End()), into `out`.
    void Copy(std::int64_t first, std::int64_t end, std::vector<float>& out) const {
        out.resize(static_cast<std::size_t>(end - first));
        const auto room = static_cast<std::int64_t>(m_ring->size());
        std::size_t done = 0;
        for (std::int64_t frame = first; frame < end;) {
            const std::int64_t at = frame % room;
            const std::int64_t run = std::min(end - frame, room - at);
            std::copy(m_ring->begin() + at, m_ring->begin() + at + run,
                      out.begin() + static_cast<std::ptrdiff_t>(done));
            done += static_cast<std::size_t>(run);
            frame += run;
        }
    }

private:
    const std::vector<float>* m_ring;
    std::int64_t m_end;
    std::int64_t m_capacity;
};

class SampleHistory {
public:
    // Views hold `capacityFrames`; the ring holds `spareFrames` more, so that a view stays
    // valid until that many frames have been appended after it.
    // `startFrame`: the input frame the first frame appended is; the history holds none before it.
    explicit SampleHistory(std::int64_t capacityFrames, std::int64_t spareFrames = 0,
                           std::int64_t startFrame = 0)
        : m_ring(static_cast<std::size_t>(capacityFrames + spareFrames), 0.0f),
          m_capacity(capacityFrames),
          m_end(startFrame),
          m_first(startFrame) {}

    void Append(const std::vector<float>& frames) { Append(frames.data(), frames.size()); }
    void Append(const float* frames, std::size_t count) {
        const auto room = static_cast<std::int64_t>(m_ring.size());
        // In runs up to the ring's end.
        for (const float* from = frames; from != frames + count;) {
            const std::int64_t at = m_end % room;
            const std::int64_t run = std::min<std::int64_t>(frames + count - from, room - at);
            std::copy(from, from + run, m_ring.begin() + at);
            from += run;
            m_end += run;
        }
        m_first = std::max(m_first, m_end - m_capacity);
    }

    std::int64_t End() const noexcept { return m_end; }  // frames appended so far
    std::int64_t Spare() const noexcept { return static_cast<std::int64_t>(m_ring.size()) - m_capacity; }
    HistoryView View() const noexcept { return HistoryView(m_ring, m_end, m_capacity); }
    // The history as it stood when `end` frames had been appended, no more than Spare() ago.
    HistoryView ViewUpTo(std::int64_t end) const noexcept {
        return HistoryView(m_ring, std::min(end, m_end), m_capacity);
    }
    std::int64_t Capacity() const noexcept { return m_capacity; }

private:
    friend struct StateAccess;

    // Two histories of one input agree when their views cover the same frames and hold all of them.
    template <class Self>
    static auto StateMembers(Self& self) {
        return std::tie(self.m_end, self.m_capacity, self.m_first);
    }
    // The frames themselves are the input's, once the filters before the history agree (the
    // detector's warm-up); the positions above say which of them are held.
    template <class Self>
    static auto OtherMembers(Self& self) {
        return std::tie(self.m_ring);
    }

    std::vector<float> m_ring;
    std::int64_t m_capacity;
    std::int64_t m_end = 0;
    std::int64_t m_first = 0;  // the first frame held: none before the start, nor before the view
};

}  // namespace dtmf::detail

// Folds interleaved input to one channel, carrying a stereo frame split across blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "state_record.h"

namespace dtmf::detail {

class StereoFold {
public:
    explicit StereoFold(std::int32_t channels) : m_channels(channels) {}

    // Replaces `mono` by the frames the elements complete: the mean of left and right for stereo.
    void Fold(const std::int16_t* samples, std::size_t count, std::vector<float>& mono);
    void Record(StateRecord& record) const {
        record.Add(m_haveLeft);
        record.Add(m_left);
    }

private:
    std::int32_t m_channels;
    bool m_haveLeft = false;
    std::int16_t m_left = 0;
};

}  // namespace dtmf::detail

#include "stereo_fold.h"

namespace dtmf::detail {

void StereoFold::Fold(const std::int16_t* samples, std::size_t count, std::vector<float>& mono) {
    mono.clear();
    if (m_channels == 1) {
        mono.assign(samples, samples + count);
        return;
    }
    mono.reserve(count / 2 + 1);
    for (std::size_t i = 0; i < count; ++i) {
        if (!m_haveLeft) {
            m_left = samples[i];
            m_haveLeft = true;
        } else {
            mono.push_back(0.5f * (static_cast<float>(m_left) + static_cast<float>(samples[i])));
            m_haveLeft = false;
        }
    }
}

}  // namespace dtmf::detail

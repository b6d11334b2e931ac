/*
 * Averages interleaved pairs into mono samples; an unpaired last element waits in the object for
 * the next call, so blocks must come in stream order.
 */
#include "stereo_fold.h"

namespace dtmf::detail {

void StereoFold::Fold(const std::int16_t* samples, std::size_t count, std::vector<float>& mono) {
    mono.clear();
    if (m_channels == 1) {
        mono.assign(samples, samples + count);
        return;
    }
    std::size_t i = 0;
    // With a left carried over, 3 elements give (3 + 1) / 2 = 2 frames; without one, 1 frame and a
    // leftover.
    mono.resize((count + (m_haveLeft ? 1 : 0)) / 2);
    float* out = mono.data();
    if (m_haveLeft && count > 0) {
        *out++ = 0.5f * (static_cast<float>(m_left) + static_cast<float>(samples[0]));
        m_haveLeft = false;
        i = 1;
    }
    for (; i + 1 < count; i += 2) {
        *out++ = 0.5f * (static_cast<float>(samples[i]) + static_cast<float>(samples[i + 1]));
    }
    if (i < count) {
        m_left = samples[i];
        m_haveLeft = true;
    }
}

}  // namespace dtmf::detail

// Verified mode: each channel heard on its own at (a whole fraction of) its own rate, every
// candidate press checked against the audio it came from, and the channels' presses joined
// where one press was heard on several. Single-threaded; its presses depend on the samples
// alone, never on how they are pushed.
#pragma once

#include <memory>
#include <tuple>
#include <vector>

#include "channel_listener.h"
#include "channel_merger.h"
#include "common/mode_detector.h"

namespace dtmf::detail {

class InputRateDetector final : public ModeDetector {
public:
    // `settings` must be valid. `startFrame`: the input frame the first frame pushed is, a
    // multiple of StartGrid (a detector started inside its input); positions and times stay
    // those of the whole input.
    explicit InputRateDetector(const DetectorSettings& settings, std::int64_t startFrame = 0);

    // Input frames between the starts a detector may have.
    static std::int64_t StartGrid(const DetectorSettings& settings) noexcept;
    // Frames a detector started inside its input must hear before it can be in the state of one
    // started at frame 0: the audio the press checks look back over, and a margin.
    static std::int64_t WarmUpFrames(const DetectorSettings& settings) noexcept;

    DetectorStatus Push(const std::int16_t* samples, std::size_t count,
                        std::vector<KeyPress>& completed) noexcept override;
    DetectorStatus Finish(std::vector<KeyPress>& completed) noexcept override;
    std::int64_t FramesPushed() const noexcept override { return m_listeners.front().FramesTaken(); }
    std::int64_t MaxDelayFrames() const noexcept override;
    void RecordState(StateRecord& record) override;

private:
    friend struct StateAccess;
    template <class Self>
    static auto StateMembers(Self& self) {
        return std::tie(self.m_haveLeft, self.m_left, self.m_finished, self.m_listeners, self.m_merger);
    }
    // The channel layout; the frames staged within each push.
    template <class Self>
    static auto OtherMembers(Self& self) {
        return std::tie(self.m_inputChannels, self.m_mix, self.m_frames);
    }

    static float* Extend(std::vector<float>& frames, std::size_t count);
    void AddFrame(std::int16_t left, std::int16_t right);
    void TakeFrames();
    void Collect(bool all, std::vector<KeyPress>& completed);

    std::int32_t m_inputChannels;
    bool m_mix;
    std::vector<ChannelListener> m_listeners;
    ChannelMerger m_merger;
    bool m_finished = false;
    bool m_haveLeft = false;  // a stereo frame's first element, waiting for its second
    std::int16_t m_left = 0;
    std::vector<std::vector<float>> m_frames;  // per listener, the frames to take next
};

}  // namespace dtmf::detail

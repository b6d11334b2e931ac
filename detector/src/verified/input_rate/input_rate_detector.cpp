/*
 * Feeds interleaved 16-bit samples to one listener per analysed channel and gathers the presses
 * they decide. Push turns the input into float frames staged per listener, at most kMaxTakeFrames
 * at a time, mixing stereo to one channel if asked and carrying half a frame over to the next
 * call. After each staged run TakeFrames hands the frames on and Collect passes the decided
 * presses through the merger to the caller. Finish ends the listeners first and then releases
 * whatever the merger still holds.
 */
#include "input_rate_detector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace dtmf::detail {
namespace {

// How many windows after one channel decides a press another channel's hearing of it may be
// decided and still be joined with it: enough for an echo or a copy delayed by tens of ms.
constexpr std::int64_t kLinkWindows = 20;
// Beyond the history, for every stage's memory to fill.
constexpr double kWarmUpMarginSeconds = 0.5;

// Two listeners only for unmixed stereo; a mono or mixed input has one, and the merger then gets a
// link of 0.
std::int32_t Listeners(const DetectorSettings& settings) {
    return settings.channels == 2 && !settings.mixChannels ? 2 : 1;
}

float Mean(std::int16_t left, std::int16_t right) {
    return (static_cast<float>(left) + static_cast<float>(right)) * 0.5f;
}

}  // namespace

std::int64_t InputRateDetector::StartGrid(const DetectorSettings& settings) noexcept {
    return ChannelListener::StartGrid(settings.rate);
}

std::int64_t InputRateDetector::WarmUpFrames(const DetectorSettings& settings) noexcept {
    // At 8000 Hz the margin adds 4000 frames to the history.
    return ChannelListener::HistoryFrames(settings.rate) + std::llround(kWarmUpMarginSeconds * settings.rate);
}

InputRateDetector::InputRateDetector(const DetectorSettings& settings, std::int64_t startFrame)
    : m_inputChannels(settings.channels),
      m_mix(settings.channels == 2 && settings.mixChannels),
      m_merger(Listeners(settings) > 1 ? kLinkWindows : 0) {
    const std::int32_t listeners = Listeners(settings);
    m_listeners.reserve(static_cast<std::size_t>(listeners));
    for (std::int32_t channel = 0; channel < listeners; ++channel) {
        m_listeners.emplace_back(settings, channel, startFrame);
    }
    // One staging buffer per listener, at the same index. Reserving a full run up front keeps the
    // later appends from reallocating, since Push never stages more than that.
    m_frames.resize(static_cast<std::size_t>(listeners));
    for (auto& frames : m_frames) frames.reserve(ChannelListener::kMaxTakeFrames);
}

std::int64_t InputRateDetector::MaxDelayFrames() const noexcept {
    const ChannelListener& listener = m_listeners.front();
    const std::int64_t link = m_listeners.size() > 1 ? kLinkWindows : 0;
    // The link term follows ChannelMerger::Release, which holds a press until the channels have
    // taken the kLinkWindows windows after the one that decided it. A single listener has no other
    // channel to wait for, so just one step is added.
    return listener.DecisionDelayFrames() + (link + 1) * listener.StepFrames();
}

void InputRateDetector::RecordState(StateRecord& record) { record.AddState(*this); }

DetectorStatus InputRateDetector::Push(const std::int16_t* samples, std::size_t count,
                                       std::vector<KeyPress>& completed) noexcept {
    // `count` is in samples, not frames, and is checked before anything is taken, so a push
    // refused here leaves the state as it was.
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return DetectorStatus::TooLarge;
    if (m_finished || samples == nullptr) return DetectorStatus::Ok;
    try {
        std::size_t at = 0;
        const auto take = static_cast<std::size_t>(ChannelListener::kMaxTakeFrames);
        if (m_inputChannels == 1) {
            while (at < count) {
                const std::size_t run = std::min(take, count - at);
                m_frames[0].assign(samples + at, samples + at + run);
                at += run;
                TakeFrames();
                Collect(false, completed);
            }
            return DetectorStatus::Ok;
        }
        // A frame split across pushes is completed first; then whole frames in runs.
        if (m_haveLeft && at < count) {
            AddFrame(m_left, samples[at++]);
            m_haveLeft = false;
        }
        while (at + 1 < count) {
            // Whole frames only, and no more than the staging buffer has room for: after a split
            // frame was completed it already holds one, so the first run is one frame shorter than
            // a full take.
            const std::size_t frames = std::min((count - at) / 2, take - m_frames[0].size());
            const std::int16_t* in = samples + at;
            if (m_mix) {
                float* out = Extend(m_frames[0], frames);
                for (std::size_t i = 0; i < frames; ++i) {
                    out[i] = Mean(in[2 * i], in[2 * i + 1]);
                }
            } else {
                float* left = Extend(m_frames[0], frames);
                float* right = Extend(m_frames[1], frames);
                for (std::size_t i = 0; i < frames; ++i) {
                    left[i] = static_cast<float>(in[2 * i]);
                    right[i] = static_cast<float>(in[2 * i + 1]);
                }
            }
            at += 2 * frames;
            TakeFrames();
            Collect(false, completed);
        }
        // An odd element at the end is a frame's left half; it is kept until the next push brings
        // the right one.
        if (at < count) {
            m_left = samples[at];
            m_haveLeft = true;
        }
        // Reached with frames staged only when the completed split frame had no whole frame after
        // it, as when a push brings just the missing right element. Without this the frame would
        // stay staged, outside the recorded state, until a later push.
        if (!m_frames[0].empty()) {
            TakeFrames();
            Collect(false, completed);
        }
    } catch (const std::bad_alloc&) {
        return DetectorStatus::OutOfMemory;
    }
    return DetectorStatus::Ok;
}

DetectorStatus InputRateDetector::Finish(std::vector<KeyPress>& completed) noexcept {
    if (m_finished) return DetectorStatus::Ok;
    m_finished = true;
    try {
        // A stereo half frame still waiting in m_left is not passed on.
        for (ChannelListener& listener : m_listeners) listener.Finish();
        Collect(true, completed);
    } catch (const std::bad_alloc&) {
        return DetectorStatus::OutOfMemory;
    }
    return DetectorStatus::Ok;
}

float* InputRateDetector::Extend(std::vector<float>& frames, std::size_t count) {
    const std::size_t at = frames.size();
    frames.resize(at + count);
    return frames.data() + at;
}

void InputRateDetector::AddFrame(std::int16_t left, std::int16_t right) {
    if (m_mix) {
        m_frames[0].push_back(Mean(left, right));
    } else {
        m_frames[0].push_back(static_cast<float>(left));
        m_frames[1].push_back(static_cast<float>(right));
    }
}

void InputRateDetector::TakeFrames() {
    for (std::size_t c = 0; c < m_listeners.size(); ++c) {
        m_listeners[c].Take(m_frames[c].data(), m_frames[c].size());
        m_frames[c].clear();
    }
}

void InputRateDetector::Collect(bool all, std::vector<KeyPress>& completed) {
    // The slowest listener sets the limit: a press may leave only when no channel can still decide
    // a linked one. Presses are added before Release runs, so those just decided can be joined in
    // the same call.
    std::int64_t done = std::numeric_limits<std::int64_t>::max();
    for (ChannelListener& listener : m_listeners) {
        m_merger.Add(listener.Decided());
        done = std::min(done, listener.WindowsDone());
    }
    m_merger.Release(done, all, completed);
}

}  // namespace dtmf::detail

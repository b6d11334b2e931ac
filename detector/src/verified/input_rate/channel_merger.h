// The presses of every channel in one stream: a press heard on several channels at once, one
// source copied to both or a line's echo, becomes one press on the channel where it was loudest,
// with every channel it was heard on. Presses leave in the order of the windows that decided
// them, so the order depends on the audio alone.
#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "channel_listener.h"
#include "dtmf/key_detector.h"
#include "common/state_members.h"

namespace dtmf::detail {

class ChannelMerger {
public:
    // `linkWindows`: how many windows after a press another channel's press of it may be decided.
    explicit ChannelMerger(std::int64_t linkWindows) : m_link(linkWindows) {}

    void Add(std::vector<DecidedPress>& decided);
    // Appends the presses whose link is over once every channel has taken the windows before
    // `windowsDone`; with `all`, every press left.
    void Release(std::int64_t windowsDone, bool all, std::vector<KeyPress>& completed);

private:
    friend struct StateAccess;
    template <class Self>
    static auto StateMembers(Self& self) {
        return std::tie(self.m_pending);
    }
    // From the channel count.
    template <class Self>
    static auto OtherMembers(Self& self) {
        return std::tie(self.m_link);
    }

    std::int64_t m_link;
    std::vector<DecidedPress> m_pending;  // in release order
};

}  // namespace dtmf::detail

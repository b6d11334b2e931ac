// Which of a press's fields are state where a stage holds presses it has not yet given out.
#pragma once

#include <tuple>

#include "dtmf/key_detector.h"
#include "state_members.h"

namespace dtmf::detail {

template <>
struct MemberLists<KeyPress> {
    template <class Self>
    static auto State(Self& self) {
        return std::tie(self.code, self.startFrame, self.endFrame, self.startSeconds, self.endSeconds,
                        self.rowLevelDb, self.columnLevelDb, self.confidence, self.channel, self.channelMask);
    }
    // The code's character.
    template <class Self>
    static auto Others(Self& self) {
        return std::tie(self.key);
    }
};

}  // namespace dtmf::detail

// The recogniser's run state (RecognizerCore::RunState) into a detector's state record. The run
// state is the engine's: its lists are here, and a field it gains stops the detector's build
// until it is listed (state_members.h).
#pragma once

#include <tuple>

#include "dtmf/recognizer_core.h"
#include "common/state_record.h"

namespace dtmf::detail {

template <>
struct MemberLists<RecognizerCore::RunState> {
    template <class Self>
    static auto State(Self& self) {
        return std::tie(self.recognizing, self.rate, self.channels, self.overlap, self.threshold,
                        self.streamLength, self.firstWindow, self.lastSymbol, self.runFirst, self.runLast,
                        self.heldReported, self.pendingBits);
    }
    template <class Self>
    static auto Others(Self&) {
        return std::tuple<>();
    }
};

inline void RecordCoreState(const RecognizerCore::RunState& state, StateRecord& record) {
    record.AddState(state);
}

}  // namespace dtmf::detail

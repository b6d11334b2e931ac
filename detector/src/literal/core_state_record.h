// The recogniser's run state (RecognizerCore::RunState) into a detector's state record.
#pragma once

#include "dtmf/recognizer_core.h"
#include "common/state_record.h"

namespace dtmf::detail {

inline void RecordCoreState(const RecognizerCore::RunState& state, StateRecord& record) {
    record.Add(state.recognizing);
    record.Add(state.rate);
    record.Add(state.channels);
    record.Add(state.overlap);
    record.Add(state.threshold);
    record.Add(state.streamLength);
    record.Add(state.firstWindow);
    record.Add(state.lastSymbol);
    record.Add(state.runFirst);
    record.Add(state.runLast);
    record.Add(state.heldReported);
    record.AddSequence(state.pendingBits.data(), state.pendingBits.size());
}

}  // namespace dtmf::detail

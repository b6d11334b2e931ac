// What KeyDetector delegates to: one implementation per DetectorMode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dtmf/key_detector.h"
#include "state_record.h"

namespace dtmf::detail {

class ModeDetector {
public:
    virtual ~ModeDetector() = default;
    virtual DetectorStatus Push(const std::int16_t* samples, std::size_t count,
                                std::vector<KeyPress>& completed) noexcept = 0;
    virtual DetectorStatus Finish(std::vector<KeyPress>& completed) noexcept = 0;
    virtual std::int64_t FramesPushed() const noexcept = 0;
    virtual std::int64_t MaxDelayFrames() const noexcept = 0;
    // Appends everything the presses to come depend on (state_record.h), positions absolute:
    // two detectors of one input whose records are equal after the same frame give the same
    // presses from there on when they are pushed the same blocks. Throws std::bad_alloc.
    virtual void RecordState(StateRecord& record) = 0;
};

}  // namespace dtmf::detail

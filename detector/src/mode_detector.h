// What KeyDetector delegates to: one implementation per DetectorMode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dtmf/key_detector.h"

namespace dtmf::detail {

class ModeDetector {
public:
    // PiecePlan::MakeDetector returns detectors as std::unique_ptr<ModeDetector>, so they are
    // deleted through this base.
    virtual ~ModeDetector() = default;
    // An exception leaving an implementation would end the program, so failures have to come back
    // as the status.
    virtual DetectorStatus Push(const std::int16_t* samples, std::size_t count,
                                std::vector<KeyPress>& completed) noexcept = 0;
    virtual DetectorStatus Finish(std::vector<KeyPress>& completed) noexcept = 0;
    virtual std::int64_t FramesPushed() const noexcept = 0;
    virtual std::int64_t MaxDelayFrames() const noexcept = 0;
};

}  // namespace dtmf::detail

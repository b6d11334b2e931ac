// Literal mode: one recogniser fed exactly the blocks pushed, each press timed from the windows
// that decided it.
#pragma once

#include <tuple>

#include "dtmf/recognizer_core.h"
#include "common/mode_detector.h"
#include "common/state_members.h"
#include "common/stream_clock.h"

namespace dtmf::detail {

class LiteralDetector final : public ModeDetector {
public:
    // `settings` must have a rate of at least 1 and 1 or 2 channels; its quality and threshold
    // are replaced by the values the recogniser settled on.
    explicit LiteralDetector(DetectorSettings& settings);
    // A detector started inside its input, at the start of block `blocksBefore` when every block
    // before it and the blocks it is pushed until frame `keepFrom` hold `blockElements` elements;
    // positions and times stay those of the whole input. Its recogniser converts and analyses the
    // input from about frame `keepFrom` (not before the start) on only, so that a warm-up shorter
    // than a block costs no more than its own frames.
    LiteralDetector(DetectorSettings& settings, std::int64_t blocksBefore, std::int64_t blockElements,
                    std::int64_t keepFrom);

    DetectorStatus Push(const std::int16_t* samples, std::size_t count,
                        std::vector<KeyPress>& completed) noexcept override;
    DetectorStatus Finish(std::vector<KeyPress>& completed) noexcept override;
    std::int64_t FramesPushed() const noexcept override;
    std::int64_t MaxDelayFrames() const noexcept override;
    void RecordState(StateRecord& record) override;

private:
    friend struct StateAccess;
    // RecordState appends them: the recogniser's by its run state, the clock's from where the
    // next press may start.
    template <class Self>
    static auto StateMembers(Self& self) {
        return std::tie(self.m_core, self.m_clock, self.m_elementsPushed);
    }
    // The format; scratch of RecordState; and what a push holds only while it runs.
    template <class Self>
    static auto OtherMembers(Self& self) {
        return std::tie(self.m_coreState, self.m_rate, self.m_channels, self.m_elementsPerSecond,
                        self.m_completed, self.m_blockOpen, self.m_blockElements, self.m_streamBefore);
    }

    void OnKey(SymbolCode code, const RunSpan& run);
    void SettleBlock();

    RecognizerCore m_core;
    RecognizerCore::RunState m_coreState;  // scratch of RecordState
    StreamClock m_clock;
    std::int32_t m_rate;
    std::int32_t m_channels;
    double m_elementsPerSecond;
    std::int64_t m_elementsPushed = 0;
    std::vector<KeyPress>* m_completed = nullptr;  // where the hook puts presses during a call
    // The block being pushed, until the clock has it.
    bool m_blockOpen = false;
    std::int64_t m_blockElements = 0;
    std::int64_t m_streamBefore = 0;
};

// Its record is written out by hand, so the lists are checked here.
static_assert(EveryMemberListed<LiteralDetector>(), "every data member is in one of the two lists");

}  // namespace dtmf::detail

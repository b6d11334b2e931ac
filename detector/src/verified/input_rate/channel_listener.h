// One channel heard on its own: brought to its analysis rate and band, kept so for the press
// checks, its windows' tone levels turned into runs of one key, and each run checked against the
// audio once the audio around it is in. Every decision is tied to a window index, so that what
// the channel decides, and when, depends on its samples alone.
#pragma once

#include <cstdint>
#include <deque>
#include <tuple>
#include <vector>

#include "band_filter.h"
#include "candidate_runs.h"
#include "decimator.h"
#include "dtmf/key_detector.h"
#include "hop_rules.h"
#include "verified/press_check.h"
#include "common/key_press_state.h"
#include "common/sample_history.h"
#include "common/state_members.h"
#include "tone_frames.h"

namespace dtmf::detail {

// A candidate waiting for its check: its fields but the trim, which is the listener's sub-block
// length and the same for all its candidates.
template <>
struct MemberLists<CandidatePress> {
    template <class Self>
    static auto State(Self& self) {
        return std::tie(self.code, self.start, self.end, self.longestStart, self.longestEnd, self.merged,
                        self.offNominal);
    }
    template <class Self>
    static auto Others(Self& self) {
        return std::tie(self.trim);
    }
};

// A checked press and the window by whose end it was decided.
struct DecidedPress {
    KeyPress press;
    std::int64_t decided = 0;

    template <class Self>
    static auto StateMembers(Self& self) {
        return std::tie(self.decided, self.press);
    }
};

class ChannelListener {
public:
    // `startFrame`: the input frame the first frame taken is, a multiple of StartGrid().
    ChannelListener(const DetectorSettings& settings, std::int32_t channel, std::int64_t startFrame);

    // Input frames per window step, the grid a listener may start on.
    static std::int64_t StartGrid(std::int32_t rate) noexcept;
    // Input frames the audio kept for the press checks spans.
    static std::int64_t HistoryFrames(std::int32_t rate) noexcept;
    // Input frames per window step.
    std::int64_t StepFrames() const noexcept { return m_step; }
    // Frames from a press's end to the end of the window by which it is decided, at most.
    std::int64_t DecisionDelayFrames() const noexcept;

    // Takes the next frames of the channel, at most the history's spare room at once.
    void Take(const float* frames, std::size_t count);
    // Ends the channel's stream.
    void Finish();
    // The windows taken so far: every press decided by a window before this is in Decided().
    std::int64_t WindowsDone() const noexcept { return m_windowsDone; }
    std::vector<DecidedPress>& Decided() noexcept { return m_decided; }
    std::int64_t FramesTaken() const noexcept { return m_framesTaken; }

    static constexpr std::int64_t kMaxTakeFrames = 4096;

private:
    friend struct StateAccess;

    struct Pending {
        CandidatePress candidate;
        std::int64_t searchEnd = 0;  // the analysis sample the check needs the audio up to
        std::int64_t decided = 0;

        template <class Self>
        static auto StateMembers(Self& self) {
            return std::tie(self.candidate, self.searchEnd, self.decided);
        }
    };
    template <class Self>
    static auto StateMembers(Self& self) {
        return std::tie(self.m_decimator, self.m_band, self.m_framesTaken, self.m_tones, self.m_runs,
                        self.m_probeRuns, self.m_history, self.m_windowsDone, self.m_finished, self.m_pending,
                        self.m_decided);
    }
    // Settings and what they give; the rules and checks, which keep no more than caches of what
    // the settings give between calls; and scratch of each call.
    template <class Self>
    static auto OtherMembers(Self& self) {
        return std::tie(self.m_settings, self.m_channel, self.m_analysisRate, self.m_step, self.m_rules,
                        self.m_check, self.m_checkMargin, self.m_silence, self.m_decimated, self.m_analysis,
                        self.m_frames, self.m_closed, self.m_probeClosed);
    }
    // Runs `count` frames through the filters, the tone analysis and the runs.
    void Analyse(const float* frames, std::size_t count);
    void TakeRuns();
    void TakeRuns(std::vector<HopRun>& closed, bool offNominal);
    void CheckReady();
    void ClampToStream(KeyPress& press) const noexcept;
    // The first window whose end brings the analysis up to `sample`.
    std::int64_t WindowReaching(std::int64_t sample) const noexcept;

    DetectorSettings m_settings;
    std::int32_t m_channel;
    Decimator m_decimator;
    BandFilter m_band;
    std::int32_t m_analysisRate;
    std::int64_t m_step;  // input frames per window step
    ToneFrames m_tones;
    HopRules m_rules;
    CandidateRuns m_runs;
    // Runs of the windows' keys with each tone at its loudest probe (redaction), beside those at
    // the nominal frequencies: a key they alone hear gets every check decoding makes.
    CandidateRuns m_probeRuns;
    PressCheck m_check;
    SampleHistory m_history;
    std::int64_t m_checkMargin;  // analysis samples the checks read beyond a candidate's end
    std::int64_t m_framesTaken;
    std::int64_t m_windowsDone;
    bool m_finished = false;

    std::vector<float> m_silence;
    std::vector<float> m_decimated;
    std::vector<float> m_analysis;
    std::vector<ToneFrame> m_frames;
    std::vector<HopRun> m_closed;
    std::vector<HopRun> m_probeClosed;
    std::deque<Pending> m_pending;
    std::vector<DecidedPress> m_decided;
};

}  // namespace dtmf::detail

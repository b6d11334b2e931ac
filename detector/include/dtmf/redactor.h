// Key presses cut out of audio, for embedders that must not store what callers typed: push
// interleaved blocks of any channel count, receive the same samples a fixed number of frames
// later, with every detected press, widened by a margin on each side, replaced on the channels it
// was heard on (on all of them with `allChannels`, and always where more than two are mixed).
//
// The delay is what makes this possible in a stream: a press is known only once the detector has
// heard enough of it, and detectors report a press when it ends, however long it is held. So the
// detector is restarted every `segmentFrames` frames: ending its stream makes it report what it
// holds, even a key still sounding. The new detector first hears the last `overlapFrames` frames
// again, so a press cut by a restart is heard whole by the new detector if it began within the
// overlap before the cut, and otherwise in pieces at least an overlap long. Every press is then
// reported, piece by
// piece if it is long, by the end of the segment it began in, so every frame is held back
//   DelayFrames() = segmentFrames + overlapFrames + marginFrames
// and lets out only once any press that could cover it is known. At the defaults that is 530 ms;
// hearing the overlap twice costs a quarter more detection than the detector alone.
//
// Exactly as many elements come out as went in: Push returns the frames that have left the
// delay, Finish the rest. Memory is bounded by the delay and a fixed chunk, not the stream.
// A Redactor is used from one thread at a time. No member throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dtmf/key_detector.h"

namespace dtmf {

enum class RedactionFill {
    Silence,  // digital zero
    Noise,    // white noise at the level of the audio just before the span, channel by channel
    Tone,     // a 1 kHz marker, so that a listener hears that something was removed
};

// Margin on each side of a press, the length of a detector's segment and the overlap heard again
// after a restart, in seconds. The margin covers the detector's timing error with room to spare;
// the overlap is longer than the shortest press a keypad sends (40 ms) plus the time the
// detector needs to settle on it.
constexpr double kDefaultRedactionMarginSeconds = 0.03;
constexpr double kDefaultRedactionSegmentSeconds = 0.4;
constexpr double kDefaultRedactionOverlapSeconds = 0.1;
// Redaction's operating point for the verified detector: a key left in place is the failure
// that matters and a little speech or music taken costs little, so the detector keeps every
// press with a key's tone structure (DetectorSettings::recallFirst) and its limits are wider than
// decoding's: twist up to 16 dB, 3 % from nominal (its windows listen off nominal too, where a
// key they alone hear gets decoding's checks), half of the band at the tones, and tones down to
// 18 ms (the ends of a 20 ms tone measure a little closer than 20 ms, and multimon-ng reads
// such tones). On the evaluation suite this leaves no key of a valid condition, 2 to 3.5 % off
// nominal or of 20 ms to dtmf2's detectors, the recogniser at Quality 1 to 4, dtmf_rx or
// multimon-ng, on any channel, and takes 22 s an hour of speech and 52 s an hour of music that
// hold no key (decoding's settings: 8 s an hour of both, and keys left behind).
constexpr double kRedactionMaxTwistDb = 16.0;
constexpr double kRedactionMinDurationMs = 18.0;
constexpr double kRedactionMaxOffsetPercent = 3.0;
constexpr double kRedactionMinToneShare = 0.5;
// Frequency and peak level (relative to full scale) of the marker tone.
constexpr double kRedactionToneHz = 1000.0;
constexpr double kRedactionToneLevel = 0.1;  // -20 dBFS

struct RedactorSettings {
    std::int32_t rate = 8000;   // Hz
    std::int32_t channels = 1;  // any count from 1: mono and stereo are heard as they are, more are mixed
    RedactionFill fill = RedactionFill::Silence;
    // Negative picks the defaults above at `rate`.
    std::int64_t marginFrames = -1;
    std::int64_t segmentFrames = -1;
    std::int64_t overlapFrames = -1;  // at most a segment
    // The detector's mode, Quality and threshold; its rate and channels follow the ones above.
    DetectorMode mode = DetectorMode::Verified;
    std::int32_t quality = 0;
    std::int32_t threshold = 0;
    std::uint32_t noiseSeed = 1;
    // A press heard on one channel of a stereo stream is replaced on both (the other party's
    // speech goes with it).
    bool allChannels = false;
    // The verified detector's limits (see DetectorSettings), at redaction's operating point.
    double maxTwistDb = kRedactionMaxTwistDb;
    double minDurationMs = kRedactionMinDurationMs;
    double maxOffsetPercent = kRedactionMaxOffsetPercent;
    double minToneShare = kRedactionMinToneShare;
};

// Frames [startFrame, endFrame) of the stream were replaced. `keys` are the presses inside, in
// order: callers that must not reveal them should not pass them on.
struct RedactedSpan {
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;
    std::string keys;
    // Bit c set: channel c (from 0) was replaced; every channel's bit where all were.
    std::uint32_t channelMask = 0;
};

enum class RedactorStatus {
    Ok,
    InvalidSettings,  // no channels, or a rate or channel layout the detector does not take
    // After either of these the stream cannot go on: every later call returns the same status.
    OutOfMemory,
    DetectorFailed,  // a detector refused a block or could not restart
};

const char* DescribeRedactorStatus(RedactorStatus status) noexcept;

// The settings of the detector a redactor of `settings` hears its stream with: its mode and
// limits at redaction's operating point; mono and stereo as they are, more channels mixed.
DetectorSettings RedactionDetectorSettings(const RedactorSettings& settings) noexcept;

// Sample is std::int16_t, std::int32_t (full scale 2^31, as libsndfile's int calls hand it out),
// float or double (full scale 1.0).
template <typename Sample>
class Redactor {
public:
    explicit Redactor(const RedactorSettings& settings) noexcept;
    ~Redactor();
    Redactor(const Redactor&) = delete;
    Redactor& operator=(const Redactor&) = delete;
    Redactor(Redactor&&) noexcept;
    Redactor& operator=(Redactor&&) noexcept;

    RedactorStatus Status() const noexcept;
    // The settings in use, with the defaults filled in.
    const RedactorSettings& Settings() const noexcept;
    // Frames every sample is held back: fixed for the settings.
    std::int64_t DelayFrames() const noexcept;

    // Takes `count` interleaved elements (a block may end inside a frame), appends the elements
    // that have left the delay to `out` and the spans that are now complete to `spans`.
    RedactorStatus Push(const Sample* samples, std::size_t count, std::vector<Sample>& out,
                        std::vector<RedactedSpan>& spans) noexcept;
    // Ends the stream: appends every element still held and the remaining spans, clipped to the
    // stream. The redactor takes no more input afterwards.
    RedactorStatus Finish(std::vector<Sample>& out, std::vector<RedactedSpan>& spans) noexcept;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

extern template class Redactor<std::int16_t>;
extern template class Redactor<std::int32_t>;
extern template class Redactor<float>;
extern template class Redactor<double>;

}  // namespace dtmf

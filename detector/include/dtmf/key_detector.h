// Key presses from audio, for embedders: push blocks of 16-bit samples, receive the presses
// they complete, each with the key and where it lay in the input.
//
// Two modes share this interface:
// - Verified (the default) hears each channel on its own at its own rate, above 300 Hz (bass,
//   hum and a voice's fundamental taken away): the eight key tones in windows of 20 ms every
//   5 ms, runs of one key joined across short gaps, each press timed by its tones' own edges and
//   checked against the audio it came from (energy at the key's two tones, their frequencies,
//   twist, duration, steadiness, no other line of the band as strong as the weaker tone), and a
//   press heard on both channels reported once. The presses do not depend on the blocks. They
//   are reported at most MaxDelayFrames() (about 0.1 s, 0.2 s for stereo) after they end.
// - Literal reports exactly what the COM component reports when it is given the same blocks
//   with the same Quality and threshold: every Push is one block of the component.
//
// A KeyDetector is used from one thread at a time; separate detectors share nothing. No member
// throws: failures come back as a DetectorStatus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dtmf/detector_limits.h"
#include "dtmf/symbol.h"

namespace dtmf {

enum class DetectorMode { Verified, Literal };

struct DetectorSettings {
    std::int32_t rate = 8000;   // input sample rate, Hz
    std::int32_t channels = 1;  // 1 mono, 2 stereo (elements interleaved left, right)
    DetectorMode mode = DetectorMode::Verified;
    // The recogniser's settings, for literal mode: passed on as given (the recogniser clamps
    // them: Quality 1..4, threshold 1..90); 0 picks the component's defaults. Verified mode has
    // no recogniser and ignores them.
    std::int32_t quality = 0;
    std::int32_t threshold = 0;

    // Verified mode's stages (literal mode ignores them). The defaults meet the detector's
    // targets; docs/detection.md has the measurements behind them.
    double maxGainDb = 30.0;        // tones are heard down to this far below -30 dBFS
    double mergeGapMs = 30.0;       // presses of one key this close together are one press
    double minDurationMs = 30.0;    // shorter presses are dropped
    double maxTwistDb = 10.0;       // presses whose column and row levels differ by more are dropped
    double maxOffsetPercent = 2.5;  // presses whose tones lie farther from nominal are dropped
    double minToneShare = 0.7;      // presses with less of their band energy at the two tones are dropped
                                    // (half way from it to 1 for presses under 50 ms or over 0.5 s;
                                    // a third farther from 1, 0.6 for 0.7, for presses of 60 ms to
                                    // 0.5 s whose two tones start and end within 15 ms of each other)
    // Redaction's operating point, where a key left in place is the failure that matters: a press
    // with a key's tone structure (both tones rising and falling, within the limits above) is
    // kept even where the checks that tell keys from music and speech (fading, drift and level
    // change between its halves, other lines of the band, the stricter share of unusually short
    // or long presses) would drop it.
    bool recallFirst = false;
    // Threads split decoding (split_decoding.h) shares an input's pieces out to. A KeyDetector
    // itself is single-threaded in both modes and ignores it.
    std::int32_t threads = 1;
    // Verified mode hears each channel on its own; true averages the channels to one first, and
    // every press then carries channel 0.
    bool mixChannels = false;
};

// One key press. Frames count samples per channel from the first frame pushed.
struct KeyPress {
    SymbolCode code = kNoSymbol;
    char key = '?';
    std::int64_t startFrame = 0;  // first frame of the press
    std::int64_t endFrame = 0;    // one past its last frame
    // The same two times in seconds from the first frame, unrounded: the press-time model
    // places them between frames.
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    // Verified mode: levels of the two tones (dB relative to 16-bit full scale) and the share of
    // the press's telephone-band energy that lies at them (0..1). Literal mode: 0.
    float rowLevelDb = 0.0f;
    float columnLevelDb = 0.0f;
    float confidence = 0.0f;
    // The channel the press was heard on, 0 the first (0 for mono input and in literal mode). A
    // press heard on several channels at once, a source copied to both or a line's echo, is
    // reported once, on the channel where its tones were loudest; `channelMask` has a bit for
    // every channel it was heard on (bit c for channel c).
    std::int32_t channel = 0;
    std::uint32_t channelMask = 1;
};

enum class DetectorStatus {
    Ok,
    InvalidSettings,  // rate outside 1..kMaxInputRate (literal mode: below 1, as the
                      // component), or channels other than 1 and 2; a moved-from detector
    TooLarge,         // the block could not be taken whole: nothing of it was used
    OutOfMemory,      // memory ran out: nothing of the block was used
};

// A short English description of a status, for messages.
const char* DescribeStatus(DetectorStatus status) noexcept;

class KeyDetector {
public:
    // Check Status() before use: with invalid settings every Push and Finish returns it.
    explicit KeyDetector(const DetectorSettings& settings) noexcept;
    ~KeyDetector();
    KeyDetector(const KeyDetector&) = delete;
    KeyDetector& operator=(const KeyDetector&) = delete;
    KeyDetector(KeyDetector&&) noexcept;
    KeyDetector& operator=(KeyDetector&&) noexcept;

    DetectorStatus Status() const noexcept;
    const DetectorSettings& Settings() const noexcept;  // with the values actually in use

    // Takes `count` interleaved elements and appends the presses they complete to `completed`,
    // in stream order. A stereo block may end inside a frame; the next one continues it.
    DetectorStatus Push(const std::int16_t* samples, std::size_t count,
                        std::vector<KeyPress>& completed) noexcept;
    // Ends the stream: reports what is still held. Further pushes start no new stream.
    DetectorStatus Finish(std::vector<KeyPress>& completed) noexcept;

    // Frames pushed so far.
    std::int64_t FramesPushed() const noexcept;
    // Upper bound on the delay of a report: after a Push, every press that ended more than this
    // many frames before FramesPushed() has been reported. Fixed for the detector's settings; in
    // literal mode a press is reported with the block whose windows end it, as the component does,
    // so the bound there holds from the end of that block on.
    std::int64_t MaxDelayFrames() const noexcept;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace dtmf

// The redactor: the same samples a fixed delay later, presses replaced, whatever the blocks.
#include <doctest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "dtmf/key_detector.h"
#include "dtmf/redactor.h"
#include "key_signal.h"
#include "run_detector.h"

namespace {

using dtmf_test::KeySignal;
using dtmf_test::SignalShape;

// Runs generated key signals and extreme sample values through the redactor, then compares its
// output with the input element by element. Most checks share one pattern: a helper pushes the
// signal in blocks and finishes it, and the returned spans then say which frames must be zero and
// which must equal the input. Buffers are counted in interleaved elements but spans, presses and
// the delay in frames, so the checks convert with the channel count. The last cases cover the
// delay arithmetic, refused settings and redaction of a single channel.
constexpr std::int32_t kRate = 8000;

// `out` holds interleaved elements while the spans hold frame positions, so frame f of channel c
// is found at out[f * channels + c].
struct Redaction {
    std::vector<std::int16_t> out;
    std::vector<dtmf::RedactedSpan> spans;
};

// Pushes `samples` in blocks of `block` elements, checking after every push that exactly the
// frames older than the delay have come out.
Redaction Redact(const dtmf::RedactorSettings& settings, const std::vector<std::int16_t>& samples,
                 std::size_t block) {
    dtmf::Redactor<std::int16_t> redactor(settings);
    REQUIRE(redactor.Status() == dtmf::RedactorStatus::Ok);
    const auto channels = static_cast<std::size_t>(settings.channels);
    // The delay is in frames and must be multiplied by the channel count before it is compared
    // with an output size.
    const auto delay = static_cast<std::size_t>(redactor.DelayFrames());
    Redaction result;
    // `block` must be above zero or the loop never advances. It need not be a multiple of the
    // channel count, so a push may end inside a frame.
    for (std::size_t at = 0; at < samples.size(); at += block) {
        const std::size_t count = std::min(block, samples.size() - at);
        REQUIRE(redactor.Push(samples.data() + at, count, result.out, result.spans) ==
                dtmf::RedactorStatus::Ok);
        // The division drops an unfinished frame: 333 stereo elements make 166 whole frames, and
        // the odd element counts only once the next push completes its frame.
        const std::size_t frames = (at + count) / channels;
        REQUIRE(result.out.size() == (frames > delay ? (frames - delay) * channels : 0));
    }
    // The last `delay` frames are still held back when the loop ends. Finish has to release them,
    // which is why only now must the output be as long as the input.
    REQUIRE(redactor.Finish(result.out, result.spans) == dtmf::RedactorStatus::Ok);
    REQUIRE(result.out.size() == samples.size());
    return result;
}

// Spans are half-open: one from 100 to 200 covers frame 199 but not frame 200. With no spans the
// answer is false for every frame.
bool InSpans(const std::vector<dtmf::RedactedSpan>& spans, std::int64_t frame) {
    return std::any_of(spans.begin(), spans.end(), [&](const dtmf::RedactedSpan& s) {
        return frame >= s.startFrame && frame < s.endFrame;
    });
}

TEST_CASE("the output is the input with the spans silenced, the same for every block length") {
    for (const std::int32_t channels : {1, 2, 3}) {
        CAPTURE(channels);
        // The shape keeps its default rate, which has to agree with kRate because the settings and
        // the margins below are computed from kRate.
        SignalShape shape;
        shape.channels = channels;
        shape.noiseDbfs = -40.0;
        const KeySignal signal =
            dtmf_test::MakeKeySignal("1590*#", {100.0, 60.0, 900.0}, {100.0, 40.0}, shape);
        dtmf::RedactorSettings settings;
        settings.rate = kRate;
        settings.channels = channels;
        const auto width = static_cast<std::size_t>(channels);
        const Redaction whole = Redact(settings, signal.samples, signal.samples.size());

        // Every press lies inside a span, which reaches no further than the margin beyond it and
        // the detector's timing error.
        const std::int64_t margin =
            whole.spans.empty() ? 0 : std::llround(dtmf::kDefaultRedactionMarginSeconds * kRate);
        // 10 ms, which is 80 frames at 8000 Hz.
        const std::int64_t slack = kRate * 10 / 1000;
        for (const dtmf_test::TruePress& press : signal.presses) {
            CAPTURE(press.key);
            CHECK(InSpans(whole.spans, press.startFrame));
            // endFrame is exclusive, so the last frame of the press is the one before it.
            CHECK(InSpans(whole.spans, press.endFrame - 1));
        }
        for (const dtmf::RedactedSpan& span : whole.spans) {
            CAPTURE(span.startFrame);
            std::vector<dtmf_test::TruePress> inside;
            for (const dtmf_test::TruePress& press : signal.presses) {
                // Two half-open ranges overlap only if each starts before the other ends, so a
                // press that merely touches the span is not counted.
                if (press.endFrame > span.startFrame && press.startFrame < span.endFrame)
                    inside.push_back(press);
            }
            // A span without a press would be a false redaction, and front() and back() below need
            // at least one element. They also rely on the presses being in time order.
            REQUIRE(!inside.empty());
            CHECK(span.startFrame >= inside.front().startFrame - margin - slack);
            CHECK(span.endFrame <= inside.back().endFrame + margin + slack);
        }
        std::string keys;
        // One span may carry several keys, so the joined text is compared rather than the number
        // of spans.
        for (const dtmf::RedactedSpan& span : whole.spans) keys += span.keys;
        CHECK(keys == "1590*#");

        for (std::size_t f = 0; f < signal.samples.size() / width; ++f) {
            const bool redacted = InSpans(whole.spans, static_cast<std::int64_t>(f));
            for (std::size_t c = 0; c < width; ++c) {
                // A redacted frame is expected to be zero on every channel here, not only on the
                // one where the key was heard.
                const std::int16_t expected = redacted ? 0 : signal.samples[f * width + c];
                if (whole.out[f * width + c] != expected) FAIL("frame " << f << " channel " << c);
            }
        }

        // 1 and 7 elements end blocks inside frames; 20 ms, 100 ms and 1 s are live block lengths.
        for (const std::size_t frames : {std::size_t{160}, std::size_t{800}, std::size_t{8000}}) {
            CAPTURE(frames);
            const Redaction blocks = Redact(settings, signal.samples, frames * width);
            CHECK(blocks.out == whole.out);
            CHECK(blocks.spans.size() == whole.spans.size());
        }
        CHECK(Redact(settings, signal.samples, 7).out == whole.out);
        if (channels == 1) CHECK(Redact(settings, signal.samples, 1).out == whole.out);

        // What is left holds no key for the detector, in its default mode or the component's own.
        std::vector<std::int16_t> heard = whole.out;
        // Three channels are cut down to the first one, read from whole.out at every third
        // element, and the detector is then told the audio is mono.
        if (channels == 3) {
            for (std::size_t f = 0; f < heard.size() / 3; ++f) heard[f] = whole.out[f * 3];
            heard.resize(heard.size() / 3);
        }
        dtmf::DetectorSettings detector;
        detector.rate = kRate;
        detector.channels = channels == 2 ? 2 : 1;
        CHECK(dtmf_test::RunDetector(detector, heard, 800 * width).presses.empty());
        detector.mode = dtmf::DetectorMode::Literal;
        detector.quality = 4;
        CHECK(dtmf_test::RunDetector(detector, heard, 8000 * width).presses.empty());
    }
}

// Integer samples scaled to 32 bits and floats: a different form of the same audio.
template <typename Sample>
void CheckSampleType(double scale) {
    // Default shape and default redactor settings have to describe the same mono format, since the
    // loop below uses one index for both frames and elements.
    const KeySignal signal = dtmf_test::MakeKeySignal("26", {100.0}, {100.0}, SignalShape{});
    std::vector<Sample> in;
    // The product is computed in double. At a scale of 65536 the lowest 16-bit value, -32768,
    // becomes -2147483648, which just fits 32 bits.
    for (const std::int16_t s : signal.samples) in.push_back(static_cast<Sample>(s * scale));
    dtmf::RedactorSettings settings;
    dtmf::Redactor<Sample> redactor(settings);
    std::vector<Sample> out;
    std::vector<dtmf::RedactedSpan> spans;
    REQUIRE(redactor.Push(in.data(), in.size(), out, spans) == dtmf::RedactorStatus::Ok);
    REQUIRE(redactor.Finish(out, spans) == dtmf::RedactorStatus::Ok);
    REQUIRE(out.size() == in.size());
    // Must stop the test on failure, because the next line indexes both spans.
    REQUIRE(spans.size() == 2);
    CHECK(spans[0].keys + spans[1].keys == "26");
    for (std::size_t f = 0; f < in.size(); ++f) {
        const Sample expected = InSpans(spans, static_cast<std::int64_t>(f)) ? Sample{0} : in[f];
        if (!(out[f] == expected)) FAIL("frame " << f);
    }
}

TEST_CASE("32-bit integers and floating-point samples come out bit for bit outside the spans") {
    CheckSampleType<std::int32_t>(65536.0);
    CheckSampleType<float>(1.0 / 32768.0);
    CheckSampleType<double>(1.0 / 32768.0);
}

TEST_CASE("samples no recording holds pass through unchanged outside the spans, and no key is made of them") {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> floats;
    // Three seconds at kRate give 24000 samples, so the eight odd values repeat 3000 times.
    for (int i = 0; i < 3 * kRate; ++i) {
        const float odd[] = {nan, inf, -inf, 1e30f, -1e30f, 1.0f, -1.0f, 0.0f};
        floats.push_back(odd[i % 8]);
    }
    std::vector<std::int32_t> ints;
    for (int i = 0; i < 3 * kRate; ++i) {
        // The integer input swings between both ends of the range. The minimum has no positive
        // counterpart in 32 bits, so code that negates it as an integer would overflow.
        ints.push_back(i % 2 == 0 ? std::numeric_limits<std::int32_t>::min()
                                  : std::numeric_limits<std::int32_t>::max());
    }
    const auto run = [](const auto& in) {
        using Sample = typename std::decay_t<decltype(in)>::value_type;
        dtmf::Redactor<Sample> redactor(dtmf::RedactorSettings{});
        std::vector<Sample> out;
        std::vector<dtmf::RedactedSpan> spans;
        CHECK(redactor.Push(in.data(), in.size(), out, spans) == dtmf::RedactorStatus::Ok);
        CHECK(redactor.Finish(out, spans) == dtmf::RedactorStatus::Ok);
        // With no spans nothing may be replaced, so the whole output can be compared with the
        // whole input.
        CHECK(spans.empty());
        REQUIRE(out.size() == in.size());
        // NaN never equals itself, so comparing values would fail even on a perfect copy;
        // comparing bytes does not. The size check before it keeps memcmp within both buffers.
        CHECK(std::memcmp(out.data(), in.data(), in.size() * sizeof(Sample)) == 0);
    };
    run(floats);
    run(ints);
}

TEST_CASE("the delay is the segment, the overlap and the margin, and bad settings are refused") {
    dtmf::RedactorSettings settings;
    settings.rate = 16000;
    dtmf::Redactor<std::int16_t> defaults(settings);
    // 8480 frames at 16000 Hz are 0.53 s.
    CHECK(defaults.DelayFrames() == 8480);
    settings.marginFrames = 0;
    settings.segmentFrames = 800;
    settings.overlapFrames = 200;
    // 800 for the segment, 200 for the overlap and 0 for the margin.
    CHECK(dtmf::Redactor<std::int16_t>(settings).DelayFrames() == 1000);
    settings.overlapFrames = 5000;  // no more than a segment
    // The overlap of 5000 is cut to the segment's 800, giving 800 + 800 + 0.
    CHECK(dtmf::Redactor<std::int16_t>(settings).DelayFrames() == 1600);

    struct Case {
        std::int32_t rate;
        std::int32_t channels;
    };
    // Each case breaks one field and leaves the other valid. The rate just above kMaxInputRate
    // pins the upper limit from outside.
    for (const Case c : {Case{0, 1}, Case{8000, 0}, Case{dtmf::kMaxInputRate + 1, 1}, Case{8000, -2}}) {
        CAPTURE(c.rate);
        CAPTURE(c.channels);
        dtmf::RedactorSettings bad;
        bad.rate = c.rate;
        bad.channels = c.channels;
        // Construction itself goes through with bad settings. The refusal shows in Status, and
        // Push and Finish then repeat it without writing any samples.
        dtmf::Redactor<float> redactor(bad);
        CHECK(redactor.Status() == dtmf::RedactorStatus::InvalidSettings);
        std::vector<float> out;
        std::vector<dtmf::RedactedSpan> spans;
        const float samples[4] = {};
        CHECK(redactor.Push(samples, 4, out, spans) == dtmf::RedactorStatus::InvalidSettings);
        CHECK(redactor.Finish(out, spans) == dtmf::RedactorStatus::InvalidSettings);
        CHECK(out.empty());
    }
}

}  // namespace

TEST_CASE(
    "a press heard on one channel of a stereo call is replaced there only, unless all channels are asked "
    "for") {
    // Keys on the left channel, a steady noise standing in for the other party on the right.
    SignalShape shape;
    const KeySignal keys = dtmf_test::MakeKeySignal("4711", {80.0}, {80.0}, shape);
    SignalShape other;
    other.noiseDbfs = -30.0;
    // A tone at -200 dBFS lies far below one 16-bit step, so in effect only the noise remains.
    other.toneLevelDbfs = -200.0;
    const KeySignal talk = dtmf_test::MakeKeySignal("1111", {80.0}, {80.0}, other);
    // Four keys with the same durations should give equal lengths; the loop below indexes both
    // signals by the length of the first.
    REQUIRE(talk.samples.size() == keys.samples.size());
    std::vector<std::int16_t> stereo(2 * keys.samples.size());
    for (std::size_t f = 0; f < keys.samples.size(); ++f) {
        stereo[2 * f] = keys.samples[f];
        stereo[2 * f + 1] = talk.samples[f];
    }
    struct Case {
        bool allChannels;
        std::uint32_t mask;
    };
    // Bit 0 of the mask stands for the left channel and bit 1 for the right, so 1 is left only and
    // 3 is both.
    for (const Case c : {Case{false, 1u}, Case{true, 3u}}) {
        CAPTURE(c.allChannels);
        dtmf::RedactorSettings settings;
        settings.rate = kRate;
        settings.channels = 2;
        settings.allChannels = c.allChannels;
        // 333 is odd, so every other full block ends between the left and right sample of a frame.
        const Redaction result = Redact(settings, stereo, 333);
        std::string removed;
        for (const dtmf::RedactedSpan& span : result.spans) {
            removed += span.keys;
            CHECK(span.channelMask == c.mask);
        }
        CHECK(removed == "4711");
        for (std::size_t f = 0; f < keys.samples.size(); ++f) {
            const bool redacted = InSpans(result.spans, static_cast<std::int64_t>(f));
            const std::int16_t left = redacted ? 0 : stereo[2 * f];
            // The right channel falls silent only when all channels were asked for; otherwise its
            // noise must come through unchanged even inside a span.
            const std::int16_t right = redacted && c.allChannels ? 0 : stereo[2 * f + 1];
            if (result.out[2 * f] != left || result.out[2 * f + 1] != right) FAIL("frame " << f);
        }
    }
}

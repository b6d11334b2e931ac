// Split decoding of one input gives exactly what one detector pushed the whole input in order
// gives, wherever the seams between pieces fall.
#include <doctest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dtmf/key_detector.h"
#include "dtmf/split_decoding.h"
#include "key_signal.h"
#include "memory_frame_reader.h"
#include "run_detector.h"

namespace {

using dtmf_test::MakeKeySignal;
using dtmf_test::SignalShape;

void Append(std::vector<std::int16_t>& to, const std::vector<std::int16_t>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

std::vector<std::int16_t> Keys(const std::string& keys, double toneMs, double pauseMs, SignalShape shape) {
    return MakeKeySignal(keys, {toneMs}, {pauseMs}, shape).samples;
}

std::vector<std::int16_t> Noise(double ms, double dbfs, SignalShape shape) {
    shape.noiseDbfs = dbfs;
    return MakeKeySignal("", {}, {}, shape, ms).samples;
}

enum class Signal { Keys, SplitPresses, DroppedPresses, GainSwing, HeldThroughout, Silence };

std::vector<std::int16_t> MakePattern(Signal signal, std::int32_t rate, std::int32_t channels) {
    SignalShape shape;
    shape.rate = rate;
    shape.channels = channels;
    shape.noiseDbfs = -45.0;
    std::vector<std::int16_t> samples;
    switch (signal) {
        case Signal::Keys:
            samples = Keys("0123456789*#ABCD0123456789*#ABCD0123456789", 90.0, 110.0, shape);
            break;
        case Signal::SplitPresses:
            // Each key twice, 6 ms apart: within the merge gap, one press in verified mode.
            samples = MakeKeySignal("1122334455667788990011223344", {120.0}, {6.0, 300.0}, shape).samples;
            break;
        case Signal::DroppedPresses: {
            // Twisted far beyond the check's bound: the recogniser reports them, the checks drop them.
            SignalShape twisted = shape;
            twisted.twistDb = 16.0;
            for (int i = 0; i < 6; ++i) {
                Append(samples, Keys("159", 150.0, 120.0, twisted));
                Append(samples, Keys("26", 100.0, 100.0, shape));
            }
            break;
        }
        case Signal::GainSwing: {
            // Loud noise, then quiet tones that the gain must lift.
            SignalShape quiet = shape;
            quiet.toneLevelDbfs = -38.0;
            quiet.noiseDbfs = -70.0;
            for (int i = 0; i < 3; ++i) {
                Append(samples, Noise(1500.0, -4.0, shape));
                Append(samples, Keys("7*8#90", 100.0, 150.0, quiet));
            }
            break;
        }
        case Signal::HeldThroughout:
            samples = Keys("5", 40000.0, 50.0, shape);
            break;
        case Signal::Silence:
            samples.assign(static_cast<std::size_t>(rate * channels), 0);
            break;
    }
    return samples;
}

// The pattern repeated for `seconds`.
std::vector<std::int16_t> MakeSignal(Signal signal, std::int32_t rate, std::int32_t channels,
                                     double seconds) {
    const std::vector<std::int16_t> pattern = MakePattern(signal, rate, channels);
    std::vector<std::int16_t> samples;
    const auto length = static_cast<std::size_t>(seconds * rate) * static_cast<std::size_t>(channels);
    while (samples.size() < length) Append(samples, pattern);
    samples.resize(length);
    return samples;
}

const char* NameOf(Signal signal) {
    switch (signal) {
        case Signal::Keys:
            return "keys";
        case Signal::SplitPresses:
            return "split presses";
        case Signal::DroppedPresses:
            return "dropped presses";
        case Signal::GainSwing:
            return "gain swing";
        case Signal::HeldThroughout:
            return "held throughout";
        case Signal::Silence:
            return "silence";
    }
    return "?";
}

void CheckSamePresses(const std::vector<dtmf::KeyPress>& split, const std::vector<dtmf::KeyPress>& inOrder) {
    REQUIRE(split.size() == inOrder.size());
    for (std::size_t i = 0; i < split.size(); ++i) {
        CAPTURE(i);
        CHECK(split[i].code == inOrder[i].code);
        CHECK(split[i].key == inOrder[i].key);
        CHECK(split[i].startFrame == inOrder[i].startFrame);
        CHECK(split[i].endFrame == inOrder[i].endFrame);
        // Bit for bit, not merely close.
        CHECK(std::memcmp(&split[i].startSeconds, &inOrder[i].startSeconds, sizeof(double)) == 0);
        CHECK(std::memcmp(&split[i].endSeconds, &inOrder[i].endSeconds, sizeof(double)) == 0);
        CHECK(std::memcmp(&split[i].rowLevelDb, &inOrder[i].rowLevelDb, sizeof(float)) == 0);
        CHECK(std::memcmp(&split[i].columnLevelDb, &inOrder[i].columnLevelDb, sizeof(float)) == 0);
        CHECK(std::memcmp(&split[i].confidence, &inOrder[i].confidence, sizeof(float)) == 0);
    }
}

struct Format {
    std::int32_t rate;
    std::int32_t channels;
};

struct Mode {
    dtmf::DetectorMode mode;
    std::int32_t quality;
};

// Decodes `samples` split, with pieces of `pieceBlocks` blocks, and in order, and compares.
// Returns the joins.
int CheckSplitAsInOrder(const std::vector<std::int16_t>& samples, const Format& format, const Mode& mode,
                        std::int64_t blockFrames, std::int64_t pieceBlocks, std::int64_t failAt = -1) {
    dtmf::SplitSettings split;
    split.detector.rate = format.rate;
    split.detector.channels = format.channels;
    split.detector.mode = mode.mode;
    split.detector.quality = mode.quality;
    split.detector.threads = 3;
    split.blockElements = blockFrames * format.channels;
    split.frames = static_cast<std::int64_t>(samples.size()) / format.channels;
    split.pieceFrames = pieceBlocks * blockFrames;

    std::vector<dtmf::KeyPress> presses;
    const dtmf::SplitOutcome outcome = dtmf::DecodeSplit(
        [&](std::string&) {
            return std::make_unique<dtmf_test::MemoryFrameReader>(samples, format.channels, failAt);
        },
        split, [&](const dtmf::KeyPress& press) { presses.push_back(press); }, {});

    const std::vector<std::int16_t> read(
        samples.begin(), failAt >= 0 ? samples.begin() + static_cast<std::ptrdiff_t>(failAt) : samples.end());
    dtmf::DetectorSettings settings = split.detector;
    settings.threads = 1;
    const dtmf_test::DetectorRun inOrder =
        dtmf_test::RunDetector(settings, read, static_cast<std::size_t>(split.blockElements));
    CHECK(outcome.status == dtmf::DetectorStatus::Ok);
    CHECK(outcome.elements == static_cast<std::int64_t>(read.size()));
    CHECK(outcome.failure == (failAt >= 0 ? dtmf_test::kMemoryReadFailure : ""));
    CheckSamePresses(presses, inOrder.presses);
    return outcome.joins;
}

const Mode kVerified1{dtmf::DetectorMode::Verified, 1};
const Mode kVerified4{dtmf::DetectorMode::Verified, 4};
const Mode kLiteral1{dtmf::DetectorMode::Literal, 1};
const Mode kLiteral4{dtmf::DetectorMode::Literal, 4};
const Mode kModes[] = {kVerified1, kVerified4, kLiteral1, kLiteral4};

}  // namespace

TEST_CASE("split decoding gives the presses of one detector in order, wherever the seams fall") {
    struct Case {
        Signal signal;
        Format format;
        Mode mode;
        double seconds;
        std::int64_t pieceBlocks;  // 0: as the split chooses, shrinking to the end
        double blockSeconds = 0.25;
    };
    // A verified detector started inside its input needs about 6.5 s of warm-up (the press
    // checks' history) and starts on a grid of 20 s at 8000 Hz and Quality 1, 5 s at Quality 4
    // (10 s and 2.6 s at 44100 Hz): the lengths leave a few pieces after that. Pieces of one
    // block make every block boundary a seam; the inputs do not end on a piece, so the last
    // piece is shorter than a warm-up. Chosen pieces (literal: 0.5 s of warm-up) at three threads
    // are a sixth of what is left, from 5 s down to four warm-ups. Where the blocks do not divide
    // the literal warm-up, its recogniser keeps the block it starts in from inside it.
    const Format mono{8000, 1};
    const Format stereo{44100, 2};
    const Case cases[] = {
        {Signal::Keys, mono, kVerified1, 28.5, 4},
        {Signal::Keys, mono, kVerified4, 13.0, 1},
        {Signal::Keys, mono, kLiteral1, 8.0, 1},
        {Signal::Keys, stereo, kVerified1, 17.0, 3},
        {Signal::Keys, stereo, kLiteral4, 5.0, 2},
        {Signal::SplitPresses, mono, kVerified4, 13.0, 3},
        {Signal::SplitPresses, stereo, kLiteral4, 5.0, 1},
        {Signal::DroppedPresses, mono, kVerified4, 13.0, 2},
        {Signal::DroppedPresses, stereo, kVerified4, 10.0, 3},
        {Signal::GainSwing, mono, kVerified1, 28.5, 5},
        {Signal::GainSwing, mono, kLiteral1, 8.0, 3},
        {Signal::GainSwing, stereo, kVerified4, 10.0, 1},
        {Signal::HeldThroughout, mono, kVerified4, 13.0, 2},
        {Signal::HeldThroughout, mono, kLiteral4, 8.0, 1},
        {Signal::Silence, mono, kVerified1, 28.5, 8},
        {Signal::Silence, mono, kLiteral4, 5.0, 1},
        {Signal::Silence, stereo, kVerified4, 10.0, 2},
        {Signal::Silence, stereo, kLiteral1, 5.0, 1},
        {Signal::Keys, mono, kLiteral1, 30.0, 0},
        {Signal::GainSwing, mono, kLiteral4, 30.0, 0},
        {Signal::Keys, mono, kLiteral1, 8.0, 1, 0.4},
        {Signal::Keys, stereo, kLiteral4, 6.0, 2, 0.3},
        {Signal::SplitPresses, mono, kLiteral4, 12.0, 0, 0.7},
        {Signal::GainSwing, stereo, kLiteral1, 30.0, 0, 1.0},
        {Signal::HeldThroughout, mono, kLiteral1, 8.0, 1, 0.3},
        {Signal::Silence, stereo, kLiteral4, 5.0, 1, 0.4},
    };
    for (const Case& c : cases) {
        const std::string name = NameOf(c.signal);
        CAPTURE(name);
        CAPTURE(c.format.rate);
        CAPTURE(c.mode.mode == dtmf::DetectorMode::Literal);
        CAPTURE(c.mode.quality);
        const std::vector<std::int16_t> samples =
            MakeSignal(c.signal, c.format.rate, c.format.channels, c.seconds);
        CAPTURE(c.blockSeconds);
        const int joins = CheckSplitAsInOrder(samples, c.format, c.mode,
                                              std::llround(c.format.rate * c.blockSeconds), c.pieceBlocks);
        // Pieces took over, except where one key lasts throughout.
        if (c.signal != Signal::HeldThroughout) CHECK(joins > 0);
    }
}

TEST_CASE("a read failure in the middle of a piece ends the split decoding there, with the key held") {
    // The failure lies inside a held key, half-way through a stereo frame, in a piece that took over.
    const Format mono{8000, 1};
    const Format stereo{44100, 2};
    for (const Format format : {mono, stereo}) {
        for (const Mode& mode : {kVerified4, kLiteral1}) {
            CAPTURE(format.rate);
            CAPTURE(mode.mode == dtmf::DetectorMode::Literal);
            SignalShape shape;
            shape.rate = format.rate;
            shape.channels = format.channels;
            std::vector<std::int16_t> samples =
                MakeSignal(Signal::Keys, format.rate, format.channels, format.rate == 8000 ? 13.0 : 10.0);
            Append(samples, Keys("0", 3000.0, 100.0, shape));
            const auto failAt = static_cast<std::int64_t>(samples.size()) - format.rate * format.channels - 1;
            CHECK(CheckSplitAsInOrder(samples, format, mode, format.rate / 4, 3, failAt) > 0);
        }
    }
}

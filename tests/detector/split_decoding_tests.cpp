// Split decoding of one input gives exactly what one detector pushed the whole input in order
// gives, wherever the seams between pieces fall.
#include <doctest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dtmf/key_detector.h"
#include "dtmf/split_decoding.h"
#include "key_signal.h"
#include "run_detector.h"

namespace {

using dtmf_test::MakeKeySignal;
using dtmf_test::SignalShape;

// The input in memory; reading fails at element `failAt` (when not negative).
class MemoryReader final : public dtmf::FrameReader {
public:
    MemoryReader(const std::vector<std::int16_t>& samples, std::int32_t channels, std::int64_t failAt)
        : m_samples(samples), m_channels(channels), m_failAt(failAt) {}

    std::size_t Read(std::int64_t firstFrame, std::int16_t* out, std::size_t count,
                     std::string& failure) override {
        const auto first = static_cast<std::size_t>(firstFrame * m_channels);
        std::size_t end = std::min(m_samples.size(), first + count);
        if (m_failAt >= 0 && end > static_cast<std::size_t>(m_failAt)) {
            end = std::max(first, static_cast<std::size_t>(m_failAt));
            failure = "read failed (test)";
        }
        if (end <= first) return 0;
        std::copy(m_samples.begin() + static_cast<std::ptrdiff_t>(first),
                  m_samples.begin() + static_cast<std::ptrdiff_t>(end), out);
        return end - first;
    }

private:
    const std::vector<std::int16_t>& m_samples;
    std::int32_t m_channels;
    std::int64_t m_failAt;
};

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

// Long enough for detectors that start inside the input: their warm-up (the press checks'
// history) is about 6 s, and their start grid at Quality 1 is 20 s at 8000 Hz and 10 s at 44100 Hz.
double SignalSeconds(std::int32_t rate) { return rate == 8000 ? 34.0 : 17.5; }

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
            samples = Keys("5", 1000.0 * SignalSeconds(rate), 50.0, shape);
            break;
        case Signal::Silence:
            samples.assign(static_cast<std::size_t>(rate * channels), 0);
            break;
    }
    return samples;
}

// The pattern repeated for SignalSeconds.
std::vector<std::int16_t> MakeSignal(Signal signal, std::int32_t rate, std::int32_t channels) {
    const std::vector<std::int16_t> pattern = MakePattern(signal, rate, channels);
    std::vector<std::int16_t> samples;
    while (samples.size() < static_cast<std::size_t>(SignalSeconds(rate) * rate * channels))
        Append(samples, pattern);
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
        [&](std::string&) { return std::make_unique<MemoryReader>(samples, format.channels, failAt); }, split,
        [&](const dtmf::KeyPress& press) { presses.push_back(press); }, {});

    const std::vector<std::int16_t> read(
        samples.begin(), failAt >= 0 ? samples.begin() + static_cast<std::ptrdiff_t>(failAt) : samples.end());
    dtmf::DetectorSettings settings = split.detector;
    settings.threads = 1;
    const dtmf_test::DetectorRun inOrder =
        dtmf_test::RunDetector(settings, read, static_cast<std::size_t>(split.blockElements));
    CHECK(outcome.status == dtmf::DetectorStatus::Ok);
    CHECK(outcome.elements == static_cast<std::int64_t>(read.size()));
    CHECK(outcome.failure == (failAt >= 0 ? "read failed (test)" : ""));
    CheckSamePresses(presses, inOrder.presses);
    return outcome.joins;
}

const Mode kModes[] = {{dtmf::DetectorMode::Verified, 1},
                       {dtmf::DetectorMode::Verified, 4},
                       {dtmf::DetectorMode::Literal, 1},
                       {dtmf::DetectorMode::Literal, 4}};

}  // namespace

TEST_CASE("split decoding gives the presses of one detector in order, wherever the seams fall") {
    struct Case {
        Format format;
        std::int64_t blockFrames;
        std::vector<std::int64_t> pieceBlocks;
    };
    // Pieces of one block (every block boundary a seam), of a few blocks and of several: the seams
    // fall inside presses, in gaps and in the warm-ups of the pieces after them, and the inputs do
    // not end on a piece, so the last piece is shorter than a warm-up.
    const Case cases[] = {{{8000, 1}, 2000, {1, 5}}, {{44100, 2}, 11025, {3}}};
    const Signal signals[] = {Signal::Keys,      Signal::SplitPresses,   Signal::DroppedPresses,
                              Signal::GainSwing, Signal::HeldThroughout, Signal::Silence};
    for (const Case& c : cases) {
        for (const Signal signal : signals) {
            const std::vector<std::int16_t> samples = MakeSignal(signal, c.format.rate, c.format.channels);
            for (const Mode& mode : kModes) {
                for (const std::int64_t pieceBlocks : c.pieceBlocks) {
                    CAPTURE(c.format.rate);
                    const std::string name = NameOf(signal);
                    CAPTURE(name);
                    CAPTURE(mode.mode == dtmf::DetectorMode::Literal);
                    CAPTURE(mode.quality);
                    CAPTURE(pieceBlocks);
                    const int joins =
                        CheckSplitAsInOrder(samples, c.format, mode, c.blockFrames, pieceBlocks);
                    // Pieces took over, except where one key lasts throughout.
                    if (signal != Signal::HeldThroughout) CHECK(joins > 0);
                }
            }
        }
    }
}

TEST_CASE("a read failure in the middle of a piece ends the split decoding there, with the key held") {
    // The failure lies inside a held key, half-way through a stereo frame.
    for (const Format format : {Format{8000, 1}, Format{44100, 2}}) {
        SignalShape shape;
        shape.rate = format.rate;
        shape.channels = format.channels;
        std::vector<std::int16_t> samples = Keys("123456789", 100.0, 400.0, shape);
        Append(samples, Keys("0", 3000.0, 100.0, shape));
        const auto failAt = static_cast<std::int64_t>(samples.size()) - format.rate * format.channels - 1;
        for (const Mode& mode : kModes) {
            CAPTURE(format.rate);
            CAPTURE(mode.mode == dtmf::DetectorMode::Literal);
            CAPTURE(mode.quality);
            CheckSplitAsInOrder(samples, format, mode, format.rate / 8, 3, failAt);
        }
    }
}

#include "dtmf/math_constants.h"
#include "split_session.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dtmf/key_detector.h"
#include "dtmf/keypad.h"
#include "dtmf/split_decoding.h"
#include "fuzz_check.h"
#include "memory_frame_reader.h"

namespace dtmf_fuzz {
namespace {

// Low rates keep the inputs short: a verified detector started inside its input needs about
// 7.5 s of warm-up and starts on a grid of about 5 s at Quality 4, so its pieces join only in
// inputs of 13 s and more; literal pieces join in any. Blocks that do not divide the literal
// warm-up (0.5 s) make its recogniser keep the block it starts in from inside it.
constexpr std::int32_t kRates[] = {4000, 6000, 8000};
constexpr std::int32_t kBlockFrames[] = {250, 400, 1000, 2000, 700};
using dtmf::kPi;

// A few segments chosen by the input (keys at chosen levels, noise, silence, loud bursts), played
// in turn until the input is `frames` long.
std::vector<std::int16_t> MakeAudio(FuzzedDataProvider& data, std::int32_t rate, std::int32_t channels,
                                    std::int64_t frames) {
    struct Segment {
        int kind;
        dtmf::SymbolCode key;
        double amplitude;
        std::int64_t frames;
    };
    std::vector<Segment> segments;
    const int count = data.ConsumeIntegralInRange(1, 8);
    for (int i = 0; i < count; ++i) {
        Segment segment;
        segment.kind = data.ConsumeIntegralInRange(0, 3);
        segment.key = static_cast<dtmf::SymbolCode>(data.ConsumeIntegralInRange(0, 15));
        segment.amplitude = 32767.0 * std::pow(10.0, -data.ConsumeIntegralInRange(0, 50) / 20.0) / 2.0;
        segment.frames = data.ConsumeIntegralInRange<std::int64_t>(1, 3 * rate);
        segments.push_back(segment);
    }
    std::uint32_t noise = data.ConsumeIntegral<std::uint32_t>() | 1u;
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(frames * channels));
    for (std::size_t s = 0; static_cast<std::int64_t>(samples.size()) < frames * channels; ++s) {
        const Segment& segment = segments[s % segments.size()];
        dtmf::KeyTones tones{};
        dtmf::NominalTones(segment.key, tones);
        for (std::int64_t n = 0; n < segment.frames; ++n) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const double white = (static_cast<double>(noise % 2001) - 1000.0) / 1000.0;
            const double t = static_cast<double>(n) / rate;
            double value = 0.0;
            if (segment.kind == 0) {
                value = segment.amplitude * (std::sin(2.0 * kPi * tones.rowHz * t) +
                                             std::sin(2.0 * kPi * tones.columnHz * t)) +
                        20.0 * white;
            } else if (segment.kind == 1) {
                value = segment.amplitude * white;
            } else if (segment.kind == 3) {
                value = 2.0 * segment.amplitude * (std::sin(2.0 * kPi * tones.rowHz * t) + white);
            }
            const auto sample = static_cast<std::int16_t>(std::clamp(std::lround(value), -32768l, 32767l));
            for (std::int32_t c = 0; c < channels; ++c) samples.push_back(sample);
        }
    }
    samples.resize(static_cast<std::size_t>(frames * channels));
    return samples;
}

bool SameBits(const void* a, const void* b, std::size_t size) { return std::memcmp(a, b, size) == 0; }

}  // namespace

void CheckSplitDecoding(FuzzedDataProvider& data) {
    dtmf::SplitSettings split;
    dtmf::DetectorSettings& settings = split.detector;
    settings.mode = data.ConsumeBool() ? dtmf::DetectorMode::Literal : dtmf::DetectorMode::Verified;
    settings.rate = data.PickValueInArray(kRates);
    settings.channels = data.ConsumeBool() ? 2 : 1;
    settings.quality = data.ConsumeIntegralInRange(1, 4);
    settings.threads = data.ConsumeIntegralInRange(1, 4);
    const std::int64_t blockFrames = data.PickValueInArray(kBlockFrames);
    split.blockElements = blockFrames * settings.channels;
    split.frames = settings.rate * data.ConsumeIntegralInRange(6, 18);
    // Every piece costs a warm-up of about 7.5 s: at most eight of them keep an input fast.
    split.pieceFrames = std::max(blockFrames * data.ConsumeIntegralInRange(1, 6), split.frames / 8);
    const std::vector<std::int16_t> samples = MakeAudio(data, settings.rate, settings.channels, split.frames);
    const std::int64_t failAt = data.ConsumeBool() ? data.ConsumeIntegralInRange<std::int64_t>(
                                                         0, static_cast<std::int64_t>(samples.size()))
                                                   : -1;

    std::vector<dtmf::KeyPress> pieces;
    const dtmf::SplitOutcome outcome = dtmf::DecodeSplit(
        [&](std::string&) {
            return std::make_unique<dtmf_test::MemoryFrameReader>(samples, settings.channels, failAt);
        },
        split, [&](const dtmf::KeyPress& press) { pieces.push_back(press); }, {});

    // The in-order decoding, as the tool pushes a file: whole blocks from frame 0, then the stop.
    dtmf::DetectorSettings one = settings;
    one.threads = 1;
    dtmf::KeyDetector detector(one);
    std::vector<dtmf::KeyPress> inOrder;
    const auto end =
        static_cast<std::size_t>(failAt >= 0 ? failAt : static_cast<std::int64_t>(samples.size()));
    for (std::size_t at = 0; at < end; at += static_cast<std::size_t>(split.blockElements)) {
        const std::size_t count = std::min(static_cast<std::size_t>(split.blockElements), end - at);
        FUZZ_CHECK(detector.Push(samples.data() + at, count, inOrder) == dtmf::DetectorStatus::Ok);
    }
    detector.Finish(inOrder);

    FUZZ_CHECK(outcome.status == dtmf::DetectorStatus::Ok);
    FUZZ_CHECK(outcome.elements == static_cast<std::int64_t>(end));
    FUZZ_CHECK(outcome.failure == (failAt >= 0 ? dtmf_test::kMemoryReadFailure : ""));
    FUZZ_CHECK(pieces.size() == inOrder.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const dtmf::KeyPress& a = pieces[i];
        const dtmf::KeyPress& b = inOrder[i];
        FUZZ_CHECK(a.code == b.code && a.key == b.key);
        FUZZ_CHECK(a.startFrame == b.startFrame && a.endFrame == b.endFrame);
        FUZZ_CHECK(SameBits(&a.startSeconds, &b.startSeconds, sizeof(double)));
        FUZZ_CHECK(SameBits(&a.endSeconds, &b.endSeconds, sizeof(double)));
        FUZZ_CHECK(SameBits(&a.rowLevelDb, &b.rowLevelDb, sizeof(float)));
        FUZZ_CHECK(SameBits(&a.columnLevelDb, &b.columnLevelDb, sizeof(float)));
        FUZZ_CHECK(SameBits(&a.confidence, &b.confidence, sizeof(float)));
    }
}

}  // namespace dtmf_fuzz

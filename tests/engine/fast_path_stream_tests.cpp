// Fast and step-by-step recognisers must agree on every notification of a stream.
#include <doctest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "dtmf/keypad.h"
#include "engine_test_support.h"

namespace dtmf {
namespace {

// Key presses with pauses over background noise at 8000 Hz: strong keys, keys near
// the floor and near the threshold (a third tone close by), and loud noise bursts.
std::vector<std::int16_t> VariedStream(std::uint32_t seed, double seconds) {
    constexpr double kRate = 8000.0;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> signal(static_cast<std::size_t>(seconds * kRate), 0.0);
    std::size_t at = 0;
    while (at < signal.size()) {
        const std::size_t press = static_cast<std::size_t>((0.03 + 0.12 * unit(rng)) * kRate);
        const std::size_t pause = static_cast<std::size_t>((0.02 + 0.1 * unit(rng)) * kRate);
        const double row = kNominalRowHz[rng() % 4] + (unit(rng) - 0.5) * 40.0;
        const double column = kNominalColumnHz[rng() % 4] + (unit(rng) - 0.5) * 40.0;
        const int kind = static_cast<int>(rng() % 4);
        const double amplitude = kind == 0 ? 2000.0 + 500.0 * unit(rng) : 3000.0 + 6000.0 * unit(rng);
        const double spoiler = kind == 1 ? amplitude * 0.1 * unit(rng) : 0.0;
        for (std::size_t i = 0; i < press && at + i < signal.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            signal[at + i] += amplitude * std::cos(2 * test::kTestPi * row * t) +
                              amplitude * std::cos(2 * test::kTestPi * column * t) +
                              spoiler * std::cos(2 * test::kTestPi * (row + 60.0) * t);
        }
        if (kind == 3) {
            for (std::size_t i = 0; i < pause && at + press + i < signal.size(); ++i) {
                signal[at + press + i] += 4000.0 * (unit(rng) - 0.5);
            }
        }
        at += press + pause;
    }
    std::vector<std::int16_t> out(signal.size());
    std::normal_distribution<double> noise(0.0, 150.0);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::int16_t>(std::trunc(std::clamp(signal[i] + noise(rng), -32768.0, 32767.0)));
    }
    return out;
}

struct Outcome {
    std::vector<SymbolCode> codes;
    std::vector<std::int64_t> positions;  // first, last, ending of every reported run
    int badPending = 0;
};

// With `otherQuality`, the Quality changes to it and back every five calls.
Outcome Run(AnalysisMode mode, const std::vector<std::int16_t>& stream, std::int32_t quality,
            const std::vector<std::size_t>& blockSizes, std::int32_t otherQuality = 0) {
    RecognizerCore core(mode);
    Outcome out;
    core.OnRecognize = [&](SymbolCode code) {
        out.codes.push_back(code);
        out.positions.push_back(core.ReportedRun().firstWindow);
        out.positions.push_back(core.ReportedRun().lastWindow);
        out.positions.push_back(core.ReportedRun().endingWindow);
    };
    core.SetFormatArray(8000, 1);
    core.SetQuality(quality);
    core.StartRecognize();
    std::size_t at = 0;
    for (std::size_t n = 0; at < stream.size(); ++n) {
        const std::size_t size = std::min(blockSizes[n % blockSizes.size()], stream.size() - at);
        // Thresholds change between some calls, so that retained windows are re-decided.
        if (n % 7 == 3) core.SetRecognitionThreshold(n % 2 == 0 ? 38 : 20);
        if (n % 7 == 5) core.SetRecognitionThreshold(24);
        if (otherQuality != 0 && n % 5 == 0) core.SetQuality(n % 10 == 0 ? quality : otherQuality);
        core.PushBlock(stream.data() + at, static_cast<std::int32_t>(size));
        at += size;
        // Once windows are analysed, the pending samples are the last window plus less than a step.
        const std::int32_t pending = core.PendingCount();
        if (pending >= kWindowLength && pending > kWindowLength - 1 + (kWindowLength >> core.Quality()))
            ++out.badPending;
    }
    core.StopRecognize();
    return out;
}

}  // namespace

TEST_CASE("fast and step-by-step recognisers report the same keys at the same places") {
    struct Case {
        std::uint32_t seed;
        std::int32_t quality;
        std::vector<std::size_t> blockSizes;
        std::int32_t otherQuality = 0;
    };
    // The last two push 10 s blocks, as files are pushed: too long for a kept grid.
    // Quality 3 and 4 bound their windows from segment sums, which a call keeps for the next
    // one while the Quality stays.
    const Case cases[] = {
        {1, 1, {800}},         {2, 1, {160, 37, 1200}}, {3, 2, {800, 1}},    {7, 3, {800, 3000}},
        {8, 4, {160, 800}, 3}, {4, 4, {800}},           {5, 1, {80000, 37}}, {6, 4, {80000}},
    };
    std::vector<Outcome> references;
    std::vector<std::vector<std::int16_t>> streams;
    for (const Case& c : cases) {
        const double seconds = c.blockSizes[0] > 8000 ? 21.0 : 6.0;
        streams.push_back(VariedStream(c.seed, seconds));
        references.push_back(
            Run(AnalysisMode::StepByStep, streams.back(), c.quality, c.blockSizes, c.otherQuality));
    }
    test::ForEachVectorWidth([&](detail::VectorWidth width) {
        CAPTURE(static_cast<int>(width));
        for (std::size_t n = 0; n < std::size(cases); ++n) {
            const Case& c = cases[n];
            CAPTURE(c.seed);
            CAPTURE(c.quality);
            const Outcome fast = Run(AnalysisMode::Fast, streams[n], c.quality, c.blockSizes, c.otherQuality);
            INFO("keys reported: ", fast.codes.size());
            CHECK(fast.codes.size() > 10);
            CHECK(fast.codes == references[n].codes);
            CHECK(fast.positions == references[n].positions);
            CHECK(fast.badPending == 0);
        }
    });
}

}  // namespace dtmf

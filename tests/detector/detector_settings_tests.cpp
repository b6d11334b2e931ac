// What a detector does with settings and blocks it cannot use.
#include <doctest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "dtmf/key_detector.h"

TEST_CASE("settings outside the detector's range give InvalidSettings from every call") {
    struct Case {
        dtmf::DetectorMode mode;
        std::int32_t rate;
        std::int32_t channels;
    };
    // The rate just above kMaxInputRate is listed for verified mode only, as literal mode accepts
    // higher rates. Zero rates and three channels are refused in both.
    const Case cases[] = {
        {dtmf::DetectorMode::Verified, 0, 1},
        {dtmf::DetectorMode::Verified, -8000, 1},
        {dtmf::DetectorMode::Verified, dtmf::kMaxInputRate + 1, 1},
        {dtmf::DetectorMode::Verified, 8000, 0},
        {dtmf::DetectorMode::Verified, 8000, 3},
        {dtmf::DetectorMode::Literal, 0, 1},
        {dtmf::DetectorMode::Literal, 8000, 3},
    };
    for (const Case& c : cases) {
        CAPTURE(c.rate);
        CAPTURE(c.channels);
        dtmf::DetectorSettings settings;
        settings.mode = c.mode;
        settings.rate = c.rate;
        settings.channels = c.channels;
        dtmf::KeyDetector detector(settings);
        // The block is non-empty and not silent, so the refusals below can only come from the
        // settings.
        const std::vector<std::int16_t> samples(800, 1000);
        std::vector<dtmf::KeyPress> presses;
        // The status is already set before any Push: construction itself reports bad settings this
        // way.
        CHECK(detector.Status() == dtmf::DetectorStatus::InvalidSettings);
        CHECK(detector.Push(samples.data(), samples.size(), presses) ==
              dtmf::DetectorStatus::InvalidSettings);
        CHECK(detector.Finish(presses) == dtmf::DetectorStatus::InvalidSettings);
        CHECK(detector.FramesPushed() == 0);
        CHECK(presses.empty());
    }
}

TEST_CASE("literal mode takes the component's rates above the verified range, and clamps as it does") {
    dtmf::DetectorSettings settings;
    settings.mode = dtmf::DetectorMode::Literal;
    settings.rate = 1000000;
    settings.quality = 9;
    settings.threshold = 200;
    const dtmf::KeyDetector detector(settings);
    CHECK(detector.Status() == dtmf::DetectorStatus::Ok);
    // Settings() returns the values in effect, not those passed in: quality 9 reads back as 4 and
    // threshold 200 as 90.
    CHECK(detector.Settings().quality == 4);
    CHECK(detector.Settings().threshold == 90);
    settings.quality = 0;
    // Zeros are replaced too: quality becomes 1 and threshold 24.
    settings.threshold = 0;
    const dtmf::KeyDetector defaults(settings);
    CHECK(defaults.Settings().quality == 1);
    CHECK(defaults.Settings().threshold == 24);
}

TEST_CASE("a block beyond what the recogniser can take is refused whole") {
    for (const auto mode : {dtmf::DetectorMode::Literal, dtmf::DetectorMode::Verified}) {
        dtmf::DetectorSettings settings;
        settings.mode = mode;
        dtmf::KeyDetector detector(settings);
        const std::vector<std::int16_t> samples(16, 0);
        std::vector<dtmf::KeyPress> presses;
        // One past the 32-bit signed maximum, 2147483648. The buffer holds just 16 samples, so
        // Push has to refuse on the count before it reads anything.
        const auto huge = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) + 1;
        CHECK(detector.Push(samples.data(), huge, presses) == dtmf::DetectorStatus::TooLarge);
        CHECK(detector.FramesPushed() == 0);
        // A refusal for size does not stick: the same detector takes the next block, and its count
        // starts from 0 as if the refused one had never come.
        CHECK(detector.Push(samples.data(), samples.size(), presses) == dtmf::DetectorStatus::Ok);
        CHECK(detector.FramesPushed() == 16);
    }
}

TEST_CASE("stereo frames are counted whole, a block may end inside one") {
    dtmf::DetectorSettings settings;
    settings.mode = dtmf::DetectorMode::Literal;
    settings.channels = 2;
    dtmf::KeyDetector detector(settings);
    const std::vector<std::int16_t> samples(801, 0);
    std::vector<dtmf::KeyPress> presses;
    CHECK(detector.Push(samples.data(), samples.size(), presses) == dtmf::DetectorStatus::Ok);
    // 801 samples are 400 stereo frames and one left over. The detector has to keep that odd
    // sample, because the single sample pushed next completes frame 401.
    CHECK(detector.FramesPushed() == 400);
    CHECK(detector.Push(samples.data(), 1, presses) == dtmf::DetectorStatus::Ok);
    CHECK(detector.FramesPushed() == 401);
}

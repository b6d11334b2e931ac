// Files with more channels than the recogniser takes: a mono mix, or one channel picked.
#include <doctest.h>

#include "audio_fixture.h"
#include "tool_steps.h"

namespace cli_test {
namespace {

TEST_CASE("--channel decodes one channel alone and the default mixes a many-channel file") {
    const ScratchDir dir;
    // Channel 1 is silent, channel 2 carries "12" and channel 3 carries "34" at the same times.
    const Pcm keys12 = ReadPcm(Generate(dir, "12.wav", "12"));
    const Pcm keys34 = ReadPcm(Generate(dir, "34.wav", "34"));
    const std::vector<std::int16_t> silence(keys12.samples.size(), 0);
    const std::string path = dir.File("three.wav");
    WriteChannels(path, keys12.rate, {silence, keys12.samples, keys34.samples});

    struct Case {
        std::vector<std::string> options;
        std::string keys;
    };
    const Case cases[] = {
        {{"--channel", "1"}, "\n"},
        {{"--channel", "2"}, "12\n"},
        {{"--channel", "3"}, "34\n"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.options[1]);
        std::vector<std::string> args = c.options;
        args.push_back(path);
        const ToolRun run = Decode(args);
        CHECK(run.exitCode == 0);
        CHECK(run.out == c.keys);
    }

    const std::string same = Generate(dir, "same.wav", "7#", {"--channels", "4"});
    CHECK(Decode({same}).out == "7#\n");

    const ToolRun missing = Decode({"--channel", "4", path});
    CHECK(missing.exitCode == 1);
    CHECK(missing.err.find(path) != std::string::npos);
    CHECK(missing.err.find("has no channel 4") != std::string::npos);
}

}  // namespace
}  // namespace cli_test

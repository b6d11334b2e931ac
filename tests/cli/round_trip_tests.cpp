// Keys written by `dtmf2 generate` come back from `dtmf2 decode`.
#include <doctest.h>

#include "tool_steps.h"

namespace cli_test {
namespace {

// All 16 keys with no two equal neighbours, so the joining of repeated presses cannot affect the
// result.
constexpr const char* kAllKeys = "0123456789*#ABCD";

TEST_CASE("every key survives generate and decode at each rate, mono and stereo, in noise") {
    const int rates[] = {6000, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000};
    // The 24 combinations share one file name, so each recording replaces the one before it.
    const ScratchDir dir;
    for (const int rate : rates) {
        for (const int channels : {1, 2}) {
            CAPTURE(rate);
            CAPTURE(channels);
            const std::string path = Generate(
                dir, "keys.wav", kAllKeys,
                {"--rate", std::to_string(rate), "--channels", std::to_string(channels), "--snr", "20"});
            const ToolRun run = Decode({path});
            CHECK(run.exitCode == 0);
            // A plain successful decode must not print warnings either.
            CHECK(run.err == "");
            // Stereo recordings also give a single line: the keys are not repeated for the second
            // channel.
            CHECK(run.out == std::string(kAllKeys) + "\n");
        }
    }
}

TEST_CASE("decoding reads the sample encodings and file types libsndfile offers") {
    // The name's extension selects the file type and the encoding selects the sample format within
    // it, so a row needs both.
    struct Case {
        std::string name;
        std::string encoding;
    };
    const Case cases[] = {
        {"u8.wav", "pcm8"},    {"s24.wav", "pcm24"},  {"s32.wav", "pcm32"},  {"float.wav", "float"},
        {"s16.flac", "pcm16"}, {"s24.flac", "pcm24"}, {"s16.aiff", "pcm16"}, {"vorbis.ogg", "pcm16"},
    };
    const ScratchDir dir;
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const std::string path =
            Generate(dir, c.name, "159D", {"--rate", "16000", "--encoding", c.encoding, "--snr", "30"});
        const ToolRun run = Decode({path});
        CHECK(run.exitCode == 0);
        CHECK(run.out == "159D\n");
    }
}

TEST_CASE("tones off their nominal level, balance and frequency are still keys") {
    // The options go to the generator alone. Decoding runs with its defaults, which must tolerate
    // these deviations.
    struct Case {
        std::string what;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"quiet", {"--level", "-20"}},
        {"twist of +6 dB", {"--twist", "6"}},
        {"twist of -6 dB", {"--twist", "-6"}},
        {"frequencies 1.5 % high", {"--offset", "1.5"}},
        {"frequencies 1.5 % low", {"--offset", "-1.5"}},
    };
    const ScratchDir dir;
    for (const Case& c : cases) {
        CAPTURE(c.what);
        const std::string path = Generate(dir, "off.wav", "2580", c.options);
        const ToolRun run = Decode({path});
        CHECK(run.exitCode == 0);
        CHECK(run.out == "2580\n");
    }
}

TEST_CASE("the options of the checks move the verified detector's limits") {
    // One set of options shapes the recording and the other the decoder; the expected keys are
    // given without the line end.
    struct Case {
        std::string what;
        std::string generated;
        std::vector<std::string> generate;
        std::vector<std::string> decode;
        std::string keys;
    };
    // Most rows take a signal the defaults accept and tighten one limit until it is refused. The
    // "2255" rows test joining: at 6 ms equal neighbours become one press and give "25", while 2
    // and 5 stay separate because they differ. At 40 ms they stay apart until --merge-gap 60
    // exceeds the pause.
    const Case cases[] = {
        {"quiet keys, lifted", "2580", {"--level", "-40"}, {}, "2580"},
        {"quiet keys, not lifted", "2580", {"--level", "-40"}, {"--max-gain", "0"}, ""},
        {"twist of 6 dB, 4 allowed", "2580", {"--twist", "6"}, {"--max-twist", "4"}, ""},
        {"100 ms keys, 120 ms needed", "2580", {}, {"--min-duration", "120"}, ""},
        {"2 % off, 1 % allowed", "2580", {"--offset", "2"}, {"--max-offset", "1"}, ""},
        {"6 ms apart, joined", "2255", {"--tone", "60", "--pause", "6"}, {}, "25"},
        {"40 ms apart, kept apart", "2255", {"--tone", "60", "--pause", "40"}, {}, "2255"},
        {"40 ms apart, 60 allowed", "2255", {"--tone", "60", "--pause", "40"}, {"--merge-gap", "60"}, "25"},
    };
    const ScratchDir dir;
    for (const Case& c : cases) {
        CAPTURE(c.what);
        const std::string path = Generate(dir, "checks.wav", c.generated, c.generate);
        std::vector<std::string> args = c.decode;
        args.push_back(path);
        const ToolRun run = Decode(args);
        CHECK(run.exitCode == 0);
        // Refused keys leave an empty line, not an error, so the exit code above is 0 for them
        // too.
        CHECK(run.out == c.keys + "\n");
    }
}

TEST_CASE("a recording without keys and an empty recording decode to an empty key string") {
    const ScratchDir dir;
    // An SNR of -60 dB puts the noise 60 dB above the tones, so the key is in the recording but
    // buried.
    const std::string noise = Generate(dir, "noise.wav", "1", {"--level", "-90", "--snr", "-60"});
    const std::string empty = dir.File("empty.wav");
    {
        // A header with no frames at all.
        const ToolRun made = RunTool({"generate", "1", "--tone", "0", "--pause", "0", "-o", empty});
        // Without this, a failed generation would show up later as a confusing decode error.
        REQUIRE(made.exitCode == 0);
    }
    for (const std::string& path : {noise, empty}) {
        CAPTURE(path);
        // JSON states the empty key string explicitly, whereas the text output would be a bare
        // line end.
        const ToolRun run = Decode({"--format", "json", path});
        CHECK(run.exitCode == 0);
        CHECK(run.out.find("\"keys\": \"\"") != std::string::npos);
    }
}

TEST_CASE("20 ms blocks, as a client could pass them, lose the component's keys but not the detector's") {
    const ScratchDir dir;
    const std::string path = Generate(dir, "blocks.wav", "147", {"--rate", "8000"});
    // 8000 samples a second times 0.020 s gives 160 samples.
    const int twentyMsAt8000 = 160;
    // The baseline: with the default block size --literal finds the keys, so the loss in the next
    // check comes from the block size alone.
    CHECK(Decode({"--literal", path}).out == "147\n");
    CHECK(Decode({"--literal", "--block", std::to_string(twentyMsAt8000), path}).out == "\n");
    // The same short blocks without --literal must still give all three keys.
    CHECK(Decode({"--block", std::to_string(twentyMsAt8000), path}).out == "147\n");
}

}  // namespace
}  // namespace cli_test

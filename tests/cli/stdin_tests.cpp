// Raw input from standard input: pushed as read, keys printed as they end.
#include <doctest.h>

#include "audio_fixture.h"
#include "csv_reader.h"
#include "tool_steps.h"

namespace cli_test {
namespace {

using namespace std::chrono_literals;

// Long enough for a slow sanitizer build; a live key normally shows within milliseconds.
constexpr auto kLiveWait = 20s;

// Raw bytes carry no header, so the rate and channels the samples were generated with are given
// again as options.
TEST_CASE("raw standard input decodes at the rate and channels given") {
    struct Case {
        int rate;
        int channels;
        std::string format;
        // When empty, the output is parsed as CSV and checked row by row instead of being compared
        // as text.
        std::string expected;
    };
    const Case cases[] = {
        {8000, 1, "text", "4567\n"},
        {16000, 2, "text", "4567\n"},
        {44100, 1, "csv", ""},
    };
    const ScratchDir dir;
    for (const Case& c : cases) {
        CAPTURE(c.rate);
        CAPTURE(c.channels);
        const Pcm pcm = ReadPcm(Generate(
            dir, "raw.wav", "4567",
            {"--rate", std::to_string(c.rate), "--channels", std::to_string(c.channels), "--snr", "20"}));
        const ToolRun run = Decode({"--rate", std::to_string(c.rate), "--channels",
                                    std::to_string(c.channels), "--format", c.format, "-"},
                                   RawBytes(pcm.samples));
        CHECK(run.exitCode == 0);
        if (c.expected.empty()) {
            const std::vector<CsvRow> rows = ParseCsv(run.out);
            // The keys 4 to 7 fill rows 1 to 4, after one row ahead of them, and the file record
            // closes the output in row 5. A shorter result must stop the test here, since the
            // lines below index the rows directly.
            REQUIRE(rows.size() == 6);
            CHECK(rows[1][kFileColumn] == "-");
            CHECK(rows[1][kKeyColumn] == "4");
            CHECK(rows[4][kKeyColumn] == "7");
            CHECK(rows[5][kRecordColumn] == "file");
            CHECK(rows[5][kStatusColumn] == "ok");
        } else {
            CHECK(run.out == c.expected);
        }
    }
}

TEST_CASE("raw input that ends inside a sample or a --block inside a stereo frame gets a note") {
    const ScratchDir dir;
    const Pcm pcm = ReadPcm(Generate(dir, "keys.wav", "47", {"--rate", "16000", "--channels", "2"}));
    struct Case {
        std::vector<std::string> options;
        std::string extraByte;
        std::string note;
    };
    // Samples are 16 bits wide, so one extra byte leaves half a sample over. With two channels,
    // 3201 elements are 1600 whole frames and one lone sample, so the tool goes down to 3200; an
    // even block size brings no note.
    const Case cases[] = {
        {{}, "x", "dtmf2: standard input: the last byte was half a sample and was left out\n"},
        {{"--block", "3201"},
         "",
         "dtmf2: standard input: --block 3201 splits a stereo frame; blocks of 3200 elements are pushed\n"},
        {{"--block", "3200"}, "", ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.note);
        std::vector<std::string> args = {"--rate", "16000", "--channels", "2"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("-");
        const ToolRun run = Decode(args, RawBytes(pcm.samples) + c.extraByte);
        CHECK(run.exitCode == 0);
        CHECK(run.out == "47\n");
        // Compared whole, so the last case also proves that nothing else reaches standard error.
        CHECK(run.err == c.note);
    }
}

TEST_CASE("a live key is printed the moment it ends, before the input closes") {
    const ScratchDir dir;
    // The pause after the tone lets the key end within the bytes written, so it can be reported
    // while the input stays open.
    const Pcm first = ReadPcm(Generate(dir, "first.wav", "5", {"--pause", "300"}));
    const Pcm second = ReadPcm(Generate(dir, "second.wav", "9", {"--pause", "300"}));

    SUBCASE("with --events, a line per key") {
        LiveTool tool({"decode", "--events", "-"});
        tool.Write(RawBytes(first.samples));
        const std::string soFar = tool.ReadUntil("\n", kLiveWait);
        // Tests the start of the output: the first event line must begin with the key.
        CHECK(soFar.rfind("5 ", 0) == 0);
        tool.Write(RawBytes(second.samples));
        CHECK(tool.ReadUntil("9 ", kLiveWait).find("\n9 ") != std::string::npos);
        const ToolRun run = tool.Finish();
        CHECK(run.exitCode == 0);
        // After the event lines, a closing line holds both keys together.
        CHECK(run.out.substr(run.out.size() - 3) == "59\n");
    }
    SUBCASE("without --events, key by key on one line") {
        LiveTool tool({"decode", "-"});
        tool.Write(RawBytes(first.samples));
        // ReadUntil returns everything printed so far, so equality shows that the line is still
        // open: its newline comes only once the input ends.
        CHECK(tool.ReadUntil("5", kLiveWait) == "5");
        tool.Write(RawBytes(second.samples));
        CHECK(tool.ReadUntil("9", kLiveWait) == "59");
        const ToolRun run = tool.Finish();
        CHECK(run.exitCode == 0);
        CHECK(run.out == "59\n");
    }
}

TEST_CASE("an interrupt ends live input and reports the key still held") {
    const ScratchDir dir;
    // A key held to the end of what was sent: only the end of the input can report it. At this
    // rate no block boundary inside the tone can split it.
    const Pcm held =
        ReadPcm(Generate(dir, "held.wav", "8", {"--rate", "44100", "--tone", "400", "--pause", "0"}));
    LiveTool tool({"decode", "--rate", "44100", "-"});
    tool.Write(RawBytes(held.samples));
    // Give the tool time to take the blocks before the interrupt arrives.
    tool.ReadUntil("never printed", 500ms);
    tool.Interrupt();
    // Read while the input is still open: the interrupt alone must end it.
    CHECK(tool.ReadUntil("8\n", kLiveWait) == "8\n");
    const ToolRun run = tool.Finish();
    // A child killed by the interrupt would give 128 + 2 = 130 here, so 0 shows that the tool
    // handled it and ended normally.
    CHECK(run.exitCode == 0);
}

}  // namespace
}  // namespace cli_test

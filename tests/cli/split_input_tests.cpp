// One long file with -j: cut into pieces decoded side by side, and the output exactly that of
// decoding it in order, for whole files and for files that fail part-way.
#include <doctest.h>

#include <string>
#include <vector>

#include "audio_fixture.h"
#include "tool_steps.h"

namespace cli_test {
namespace {

// 66 s of keys: long enough for pieces at -j 4 in every mode (a verified piece is at least four
// warm-ups of 6.5 s, a literal one four 10 s blocks, and a verified piece starts on a grid of 20 s).
std::string LongKeys() {
    std::string keys;
    while (keys.size() < 330) keys += "0123456789*#ABCD";
    return keys.substr(0, 330);
}

}  // namespace

TEST_CASE("-j on one long file gives the output of -j 1 in both modes, in formats that seek exactly") {
    const ScratchDir dir;
    const std::string keys = LongKeys();
    struct Case {
        std::string file;
        std::vector<std::string> options;
    };
    const std::string wav = Generate(dir, "long.wav", keys, {"--snr", "20"});
    const Case cases[] = {
        {wav, {"--format", "csv"}},
        {wav, {"--format", "csv", "--quality", "4"}},
        {wav, {"--format", "csv", "--literal", "--quality", "1"}},
        {wav, {"--format", "csv", "--literal", "--quality", "4"}},
        {Generate(dir, "long.flac", keys, {"--snr", "20", "--rate", "11025"}), {"--format", "json"}},
        {Generate(dir, "long.aiff", keys, {"--snr", "20", "--channels", "2", "--encoding", "float"}),
         {"--literal", "--quality", "4"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.file);
        CAPTURE(c.options.size());
        std::vector<std::string> inOrder = {"-j", "1"};
        inOrder.insert(inOrder.end(), c.options.begin(), c.options.end());
        inOrder.push_back(c.file);
        std::vector<std::string> split = {"-j", "4"};
        split.insert(split.end(), c.options.begin(), c.options.end());
        split.push_back(c.file);
        const ToolRun one = Decode(inOrder);
        const ToolRun four = Decode(split);
        REQUIRE(one.exitCode == 0);
        CHECK(four.exitCode == 0);
        CHECK(four.out == one.out);
        CHECK(four.err == one.err);
    }
}

TEST_CASE("-j on one long file cut short gives the keys up to the cut and the error of -j 1") {
    const ScratchDir dir;
    const std::string whole = ReadBytes(Generate(dir, "long.wav", LongKeys(), {"--snr", "20"}));
    const std::string cut = dir.File("cut.wav");
    // The header still declares the whole: the last piece, and the chain, run out of data.
    WriteBytes(cut, whole.substr(0, whole.size() * 7 / 10 + 1));
    for (const bool literal : {false, true}) {
        CAPTURE(literal);
        const std::string mode = literal ? "--literal" : "--events";
        const ToolRun one = Decode({"-j", "1", mode, "--format", "csv", cut});
        const ToolRun four = Decode({"-j", "4", mode, "--format", "csv", cut});
        CHECK(one.exitCode == 1);
        CHECK(four.exitCode == one.exitCode);
        CHECK(four.out == one.out);
        CHECK(four.err == one.err);
        CHECK(one.err.find("shorter than its header says") != std::string::npos);
    }
}

}  // namespace cli_test

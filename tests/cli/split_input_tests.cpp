// One long file with -j: cut into pieces decoded side by side, and the output exactly that of
// decoding it in order, for whole files and for files that fail part-way.
#include <doctest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "audio_fixture.h"
#include "tool_steps.h"

namespace cli_test {
namespace {

// 66 s of keys: long enough for pieces at -j 4 in every mode (a verified piece is at least four
// warm-ups of 6.5 s, a literal one at least a 10 s block, and a verified piece starts on a grid of 20 s).
std::string LongKeys() {
    std::string keys;
    while (keys.size() < 330) keys += "0123456789*#ABCD";
    return keys.substr(0, 330);
}

// What a run given the file twice prints, from what a run given it once printed: several files
// are printed whole, each once decoded, with names on text lines (one file's keys are printed as
// they are found, and must come out the same).
std::string PrintedTwice(const std::string& once, const std::string& path, bool csv) {
    if (csv) return once + once.substr(once.find('\n') + 1);
    std::string named;
    std::istringstream lines(once);
    for (std::string line; std::getline(lines, line);) named += path + ": " + line + "\n";
    return named + named;
}

std::string FormatIn(const std::vector<std::string>& options) {
    const auto given = std::find(options.begin(), options.end(), "--format");
    return given != options.end() && given + 1 != options.end() ? *(given + 1) : "text";
}

std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

}  // namespace

TEST_CASE("-j on one long file gives the output of -j 1 in both modes, in formats that seek exactly") {
    const ScratchDir dir;
    const std::string keys = LongKeys();
    struct Case {
        std::string file;
        std::vector<std::string> options;
        bool alsoNamedTwice = false;  // checked against the file printed whole too
    };
    const std::string wav = Generate(dir, "long.wav", keys, {"--snr", "20"});
    const Case cases[] = {
        {wav, {}, true},
        {wav, {"--events"}, true},
        {wav, {"--events", "--literal"}},
        {wav, {"--format", "csv"}, true},
        {wav, {"--format", "csv", "--quality", "4"}},
        {wav, {"--format", "csv", "--literal", "--quality", "1"}},
        {wav, {"--format", "csv", "--literal", "--quality", "4"}},
        {Generate(dir, "long.flac", keys, {"--snr", "20", "--rate", "11025"}), {"--format", "json"}},
        {Generate(dir, "long.aiff", keys, {"--snr", "20", "--channels", "2", "--encoding", "float"}),
         {"--literal", "--quality", "4"}},
    };
    for (const Case& c : cases) {
        std::string shown = c.file;
        for (const std::string& option : c.options) shown += " " + option;
        CAPTURE(shown);
        const ToolRun one = Decode(Joined({"-j", "1"}, Joined(c.options, {c.file})));
        const ToolRun four = Decode(Joined({"-j", "4"}, Joined(c.options, {c.file})));
        REQUIRE(one.exitCode == 0);
        CHECK(four.exitCode == 0);
        CHECK(four.out == one.out);
        CHECK(four.err == one.err);
        if (c.alsoNamedTwice) {
            const ToolRun twice = Decode(Joined({"-j", "4"}, Joined(c.options, {c.file, c.file})));
            CHECK(twice.out == PrintedTwice(one.out, c.file, FormatIn(c.options) == "csv"));
        }
    }
}

TEST_CASE("-j on one long file cut short gives the keys up to the cut and the error of -j 1") {
    const ScratchDir dir;
    const std::string whole = ReadBytes(Generate(dir, "long.wav", LongKeys(), {"--snr", "20"}));
    const std::string cut = dir.File("cut.wav");
    // The header still declares the whole: the last piece, and the chain, run out of data.
    WriteBytes(cut, whole.substr(0, whole.size() * 7 / 10 + 1));
    struct Case {
        std::vector<std::string> options;
        bool alsoNamedTwice = false;
    };
    const Case cases[] = {
        {{"--events", "--format", "csv"}, true},
        {{"--literal", "--format", "csv"}},
        {{}, true},
        {{"--events"}},
        {{"--literal"}},
    };
    for (const auto& [options, alsoNamedTwice] : cases) {
        std::string shown;
        for (const std::string& option : options) shown += " " + option;
        CAPTURE(shown);
        const ToolRun one = Decode(Joined({"-j", "1"}, Joined(options, {cut})));
        const ToolRun four = Decode(Joined({"-j", "4"}, Joined(options, {cut})));
        CHECK(one.exitCode == 1);
        CHECK(four.exitCode == one.exitCode);
        CHECK(four.out == one.out);
        CHECK(four.err == one.err);
        CHECK(one.err.find("shorter than its header says") != std::string::npos);
        if (alsoNamedTwice) {
            CHECK(Decode(Joined({"-j", "4"}, Joined(options, {cut, cut}))).out ==
                  PrintedTwice(one.out, cut, FormatIn(options) == "csv"));
        }
    }
}

}  // namespace cli_test

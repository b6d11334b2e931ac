// The defaults --help prints are the ones the tool uses: for each option, a run that leaves it out
// gives the same result as one that passes the printed default, and one with another value
// gives a different result, so the recording is one the option matters for.
#include <doctest.h>

#include <regex>
#include <string>
#include <vector>

#include "audio_fixture.h"
#include "tool_steps.h"

namespace cli_test {
namespace {

// The help text of `option` in a command's help: its line and the lines continuing it.
std::string OptionText(const std::string& help, const std::string& option) {
    const std::size_t at = help.find("\n  " + option + " ");
    REQUIRE(at != std::string::npos);
    const std::size_t end = help.find("\n  -", at + 1);
    return help.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The number after `label` ("default" or "--literal") in the text of `option`.
std::string PrintedValue(const std::string& help, const std::string& option, const std::string& label) {
    const std::string text = OptionText(help, option);
    std::smatch match;
    REQUIRE(std::regex_search(text, match, std::regex(label + " (-?[0-9]+(\\.[0-9]+)?)")));
    return match[1].str();
}

// Standard output, and the file written to `path` when there is one.
std::string Result(const std::vector<std::string>& args, const std::string& input, const std::string& path) {
    const ToolRun run = RunTool(args, input);
    INFO("stderr: " << run.err);
    REQUIRE(run.exitCode == 0);
    return run.out + (path.empty() ? "" : ReadBytes(path));
}

TEST_CASE("the defaults --help prints are the defaults the tool uses") {
    const ScratchDir dir;
    const std::string plain = Generate(dir, "plain.wav", "123");
    const std::string quiet = Generate(dir, "quiet.wav", "5", {"--level", "-48"});
    // Two presses of one key that only the merging joins.
    const std::string close = Generate(dir, "close.wav", "55", {"--tone", "60", "--pause", "22"});
    const std::string brief = Generate(dir, "brief.wav", "5", {"--tone", "36"});
    const std::string twisted = Generate(dir, "twisted.wav", "5", {"--twist", "-9"});
    const std::string offset = Generate(dir, "offset.wav", "5", {"--offset", "2.0"});
    const std::string noisy = Generate(dir, "noisy.wav", "5", {"--level", "-20", "--snr", "6"});
    const std::string raw = RawBytes(ReadPcm(plain).samples);
    const std::string made = dir.File("made.wav");
    const std::string redacted = dir.File("redacted.wav");

    struct Case {
        std::string option;
        std::string label;  // what precedes the value in the help
        std::vector<std::string> args;
        std::string other;  // a value that changes the result
        std::string input;
        std::string written;  // a file the command writes, compared as well
    };
    const std::vector<std::string> decode = {"decode", "--events"};
    const auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const std::vector<std::string> generate = {"generate", "19", "-o", made};
    const Case cases[] = {
        {"--quality", "--literal", with(decode, {"--literal", plain}), "4", "", ""},
        {"--threshold", "--literal", with(decode, {"--literal", plain}), "40", "", ""},
        {"--max-gain", "default", with(decode, {quiet}), "10", "", ""},
        {"--merge-gap", "default", with(decode, {close}), "0", "", ""},
        {"--min-duration", "default", with(decode, {brief}), "40", "", ""},
        {"--max-twist", "default", with(decode, {twisted}), "8", "", ""},
        {"--max-offset", "default", with(decode, {offset}), "1.5", "", ""},
        {"--min-share", "default", with(decode, {noisy}), "0.95", "", ""},
        {"--rate", "default", with(decode, {"-"}), "16000", raw, ""},
        {"--channels", "default", with(decode, {"-"}), "2", raw, ""},
        {"--rate", "default", generate, "16000", "", made},
        {"--channels", "default", generate, "2", "", made},
        {"--tone", "default", generate, "90", "", made},
        {"--pause", "default", generate, "90", "", made},
        {"--level", "default", generate, "-12", "", made},
        {"--twist", "default", generate, "1", "", made},
        {"--offset", "default", generate, "1", "", made},
        {"--seed", "default", with(generate, {"--snr", "20"}), "2", "", made},
        {"--margin", "default", {"redact", plain, "-o", redacted}, "10", "", redacted},
    };
    for (const Case& c : cases) {
        CAPTURE(c.args[0]);
        CAPTURE(c.option);
        CAPTURE(c.label);
        const std::string printed = PrintedValue(RunTool({c.args[0], "--help"}).out, c.option, c.label);
        CAPTURE(printed);
        const std::string left = Result(c.args, c.input, c.written);
        CHECK(Result(with(c.args, {c.option, printed}), c.input, c.written) == left);
        CHECK(Result(with(c.args, {c.option, c.other}), c.input, c.written) != left);
    }
}

TEST_CASE("every value in the help texts is filled in") {
    for (const std::string topic : {"", "decode", "generate", "redact"}) {
        CAPTURE(topic);
        const ToolRun run = RunTool(topic.empty() ? std::vector<std::string>{"--help"}
                                                  : std::vector<std::string>{"help", topic});
        REQUIRE(run.exitCode == 0);
        CHECK(run.out.find('@') == std::string::npos);
    }
}

}  // namespace
}  // namespace cli_test

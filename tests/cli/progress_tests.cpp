// The progress bar: on standard error, only when it is a terminal and the input is long.
#include <doctest.h>

#include <string>
#include <vector>

#include "sanitizer_build.h"
#include "tool_steps.h"

namespace cli_test {
namespace {

// Keys of 200 ms each: 200 of them make 40 s, beyond the 30 s from which the bar shows.
std::string ManyKeys(std::size_t count) {
    std::string keys;
    while (keys.size() < count) keys += "0123456789*#ABCD";
    return keys.substr(0, count);
}

TEST_CASE("a progress bar shows on a terminal for a long input and nowhere else") {
    const ScratchDir dir;
    const std::string longKeys = ManyKeys(200);
    const std::string longFile = Generate(dir, "long.wav", longKeys);
    const std::string shortFile = Generate(dir, "short.wav", "12");
    const std::string bar = "dtmf2: [";

    const ToolRun onTerminal = RunToolOnTerminal({"decode", longFile});
    CHECK(onTerminal.exitCode == 0);
    CHECK(onTerminal.out == longKeys + "\n");
    CHECK(onTerminal.err.find(bar) != std::string::npos);

    const ToolRun shortOnTerminal = RunToolOnTerminal({"decode", shortFile});
    CHECK(shortOnTerminal.out == "12\n");
    CHECK(shortOnTerminal.err.find(bar) == std::string::npos);

    const ToolRun piped = RunTool({"decode", longFile});
    CHECK(piped.out == longKeys + "\n");
    CHECK(piped.err == "");
}

// Output on a terminal taken apart into the bar's draws, its clearings and whole lines.
struct TerminalText {
    std::vector<std::string> lines;  // without their "\r\n"
    int bars = 0;
    bool lineAfterBar = false;  // a line began where a bar stood, not cleared
    bool torn = false;          // text that is none of the three
};

TerminalText TakeApart(const std::string& text) {
    const std::string draw = "\rdtmf2: [";
    const std::string clear = "\r" + std::string(56, ' ') + "\r";
    TerminalText parts;
    bool barShown = false;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, draw.size(), draw) == 0) {
            const std::size_t percent = text.find('%', at);
            if (percent == std::string::npos) break;
            at = percent + 1;
            ++parts.bars;
            barShown = true;
        } else if (text.compare(at, clear.size(), clear) == 0) {
            at += clear.size();
            barShown = false;
        } else {
            const std::size_t end = text.find("\r\n", at);
            const std::size_t stray = text.find('\r', at);
            parts.torn = parts.torn || end == std::string::npos || stray < end;
            if (parts.torn) break;
            parts.lineAfterBar = parts.lineAfterBar || barShown;
            parts.lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
    }
    return parts;
}

TEST_CASE("keys printed as they are found share the bar's terminal line by line") {
    // Rows go where the bar was, and it comes back below them; the key string, which grows on
    // one line, is printed once the file is decoded, as on a pipe. Five minutes (40 s in a
    // sanitized build) take long enough to decode for the bar to be drawn between rows.
    const ScratchDir dir;
    const std::string keys = ManyKeys(kAddressSanitized ? 200 : 1500);
    const std::string path = Generate(dir, "long.wav", keys);
    ToolSetup terminal;
    terminal.terminalOutput = true;
    const std::vector<std::string> cases[] = {
        {"-j", "1", "--format", "csv"}, {"-j", "4", "--format", "csv"}, {"-j", "4", "--format", "text"}};
    for (const std::vector<std::string>& options : cases) {
        std::vector<std::string> args = {"decode"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(path);
        CAPTURE(options[1] + " " + options[3]);
        const ToolRun piped = RunTool(args);
        const ToolRun shown = RunTool(args, "", terminal);
        CHECK(shown.exitCode == 0);
        const TerminalText parts = TakeApart(shown.out);
        CHECK(parts.bars > 0);
        CHECK(!parts.torn);
        CHECK(!parts.lineAfterBar);
        std::string lines;
        for (const std::string& line : parts.lines) lines += line + "\n";
        CHECK(lines == piped.out);
    }
}

}  // namespace
}  // namespace cli_test

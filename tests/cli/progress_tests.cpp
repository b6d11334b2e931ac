// The progress bar: on standard error, only when it is a terminal and the input is long.
#include <doctest.h>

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

}  // namespace
}  // namespace cli_test

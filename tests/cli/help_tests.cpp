// --help and --version.
#include <doctest.h>

#include "tool_steps.h"

namespace cli_test {
namespace {

TEST_CASE("--help shows usage on standard output for the tool and each command") {
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    };
    const Case cases[] = {
        {{"--help"}, "Usage: dtmf2 COMMAND"},        {{"-h"}, "Usage: dtmf2 COMMAND"},
        {{"help", "decode"}, "Usage: dtmf2 decode"}, {{"decode", "--help"}, "--block N"},
        {{"decode", "x.wav", "-h"}, "Exit status"},  {{"generate", "--help"}, "--snr DB"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.mentions);
        const ToolRun run = RunTool(c.args);
        CHECK(run.exitCode == 0);
        CHECK(run.err == "");
        CHECK(run.out.find(c.mentions) != std::string::npos);
    }
    CHECK(RunTool({"help", "frobnicate"}).exitCode == 2);
}

TEST_CASE("--version prints the project version") {
    for (const std::string flag : {"--version", "-V"}) {
        CAPTURE(flag);
        const ToolRun run = RunTool({flag});
        CHECK(run.exitCode == 0);
        CHECK(run.out == std::string("dtmf2 ") + DTMF2_EXPECTED_VERSION + "\n");
    }
}

}  // namespace
}  // namespace cli_test

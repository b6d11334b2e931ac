// --help and --version.
#include <doctest.h>

#include <regex>
#include <set>

#include "tool_steps.h"

namespace cli_test {
namespace {

// Help that was asked for is a success: status 0, text on standard output and nothing on standard
// error. It is also shown when -h follows a file name, as in "decode x.wav -h".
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
    // An unknown topic counts as a bad command line, so the status is 2.
    CHECK(RunTool({"help", "frobnicate"}).exitCode == 2);
}

// The option names a help text lists in its option column ("  -j, --jobs N  ..." gives -j, --jobs).
std::set<std::string> ListedOptions(const std::string& help) {
    // The newline and exactly two spaces tie a match to the option column, so options mentioned in
    // running text are not collected. It is static because the regex iterators keep a pointer to
    // it.
    static const std::regex kOptionLine(R"(\n  (-[a-zA-Z], )?(--[a-z][a-z-]*))");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), kOptionLine); it != std::sregex_iterator();
         ++it) {
        // The first group includes the comma and space, "-j, ", so only its first two characters
        // are the name.
        if ((*it)[1].matched) names.insert((*it)[1].str().substr(0, 2));
        names.insert((*it)[2].str());
    }
    return names;
}

TEST_CASE("--help lists every option of every command") {
    const std::string overview = RunTool({"--help"}).out;
    const std::set<std::string> listed = ListedOptions(overview);
    for (const std::string command : {"decode", "generate", "redact"}) {
        const std::set<std::string> own = ListedOptions(RunTool({command, "--help"}).out);
        // Without this, a pattern that matched nothing would leave the loop below empty and the
        // test passing.
        CHECK(own.size() > 5);
        for (const std::string& option : own) {
            CAPTURE(command);
            CAPTURE(option);
            // Checked in one direction only: the overview may list options that no command has.
            CHECK(listed.count(option) == 1);
        }
    }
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

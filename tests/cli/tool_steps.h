// Steps most tests share: make a recording with `dtmf2 generate`, decode it.
#pragma once

#include <doctest.h>

#include <string>
#include <vector>

#include "tool_process.h"

namespace cli_test {

constexpr int kExitUsage = 2;

// Tones and pauses of the recordings the tests generate, in seconds.
constexpr double kToneSeconds = 0.1;
constexpr double kPauseSeconds = 0.1;

inline std::string Generate(const ScratchDir& dir, const std::string& name, const std::string& keys,
                            const std::vector<std::string>& extra = {}) {
    const std::string path = dir.File(name);
    std::vector<std::string> args = {"generate", keys, "-o", path};
    args.insert(args.end(), extra.begin(), extra.end());
    const ToolRun run = RunTool(args);
    INFO("generate stderr: " << run.err);
    REQUIRE(run.exitCode == 0);
    return path;
}

inline ToolRun Decode(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> full = {"decode"};
    full.insert(full.end(), args.begin(), args.end());
    return RunTool(full, input);
}

// A command line the tool must refuse, and what its message must name.
struct RefusedCommandLine {
    std::vector<std::string> args;
    std::string named;
};

// A refused command line is a usage error that writes nothing to standard output and names the
// problem on standard error.
inline void CheckRefused(const ToolRun& run, const std::string& named) {
    CHECK(run.exitCode == kExitUsage);
    CHECK(run.out == "");
    CHECK(run.err.find(named) != std::string::npos);
}

}  // namespace cli_test

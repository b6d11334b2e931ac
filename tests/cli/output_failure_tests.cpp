// Output that cannot be written: reported, with status 1, and no partial file left behind.
#include <doctest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "audio_fixture.h"
#include "sanitizer_build.h"
#include "tool_steps.h"

namespace cli_test {
namespace {

constexpr int kExitFileFailed = 1;
constexpr int kSignalExitBase = 128;

// Whether the temporary of a generation to out.ogg appears in `dir` within a few seconds.
bool TemporaryAppears(const ScratchDir& dir) {
    for (int i = 0; i < 500; ++i) {
        const std::vector<std::string> entries = dir.Entries();
        if (std::any_of(entries.begin(), entries.end(),
                        [](const std::string& name) { return name.rfind(".out.ogg.dtmf2-", 0) == 0; }))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_CASE("decoding to a full device says so and fails, in every format") {
    const ScratchDir dir;
    const std::string path = Generate(dir, "keys.wav", "0123456789");
    ToolSetup full;
    full.outputPath = "/dev/full";
    for (const std::string format : {"text", "csv", "json"}) {
        CAPTURE(format);
        const ToolRun run = RunTool({"decode", "--format", format, "--events", path}, "", full);
        CHECK(run.exitCode == kExitFileFailed);
        CHECK(run.err == "dtmf2: standard output: write failed (No space left on device)\n");
    }
}

TEST_CASE("one file whose reader has gone stops at its first keys, with the write failure only") {
    // The file fails near its end, which a decoding that went on for nobody would report too.
    const ScratchDir dir;
    // Whole sets of 16 are appended, so the loop stops at 336 keys.
    std::string keys;
    while (keys.size() < 330) keys += "0123456789*#ABCD";
    const std::string whole = ReadBytes(Generate(dir, "long.wav", keys, {"--snr", "20"}));
    const std::string cut = dir.File("cut.wav");
    WriteBytes(cut, whole.substr(0, whole.size() * 9 / 10));
    ToolSetup closed;
    closed.closedOutput = true;
    const std::vector<std::string> cases[] = {
        {"-j", "1"}, {"-j", "4"}, {"-j", "4", "--format", "csv"}, {"-j", "1", "--literal", "--events"}};
    for (const std::vector<std::string>& options : cases) {
        std::vector<std::string> args = {"decode"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(cut);
        std::string shown;
        for (const std::string& option : options) shown += " " + option;
        CAPTURE(shown);
        const ToolRun run = RunTool(args, "", closed);
        CHECK(run.exitCode == kExitFileFailed);
        // All of standard error is compared, not a prefix, so a second line about the file's
        // missing end would fail here.
        CHECK(run.err == "dtmf2: standard output: write failed (Broken pipe)\n");
    }
}

TEST_CASE("a generation that cannot be written leaves no file behind and keeps an old one") {
    const ScratchDir dir;
    const std::string fresh = dir.File("fresh.wav");
    const std::string old = dir.File("old.wav");
    WriteBytes(old, "what was there before");
    ToolSetup smallFiles;
    smallFiles.limits.push_back({RLIMIT_FSIZE, 4096});  // the keys need about 34 kB
    // The same limit meets a path that does not exist yet and one that does.
    for (const std::string& path : {fresh, old}) {
        CAPTURE(path);
        const ToolRun run = RunTool({"generate", "0123456789", "-o", path}, "", smallFiles);
        CHECK(run.exitCode == kExitFileFailed);
        CHECK(run.err.rfind("dtmf2: " + path + ": write failed (", 0) == 0);
    }
    // The listing covers the whole directory, so a leftover under some other name would fail this
    // as surely as fresh.wav would.
    CHECK(dir.Entries() == std::vector<std::string>{"old.wav"});
    CHECK(ReadBytes(old) == "what was there before");
}

TEST_CASE(
    "a generation stopped by a signal leaves no file; the temporary of a killed one goes with the next") {
    const ScratchDir dir;
    const std::string out = dir.File("out.ogg");
    // Five minutes of Vorbis take seconds to encode, and the file stays small.
    const std::vector<std::string> args = {"generate", "5", "--tone", "300000", "--rate", "48000", "-o", out};
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        CAPTURE(signal);
        LiveTool tool(args);
        REQUIRE(TemporaryAppears(dir));
        tool.Signal(signal);
        const ToolRun run = tool.Finish();
        CHECK(run.exitCode == kSignalExitBase + signal);
        CHECK(run.err.rfind("dtmf2: " + out + ": not written (interrupted by SIG", 0) == 0);
        CHECK(dir.Entries().empty());
    }
    // SIGKILL cannot be caught: its temporary stays until the next run on that output.
    LiveTool killed(args);
    REQUIRE(TemporaryAppears(dir));
    killed.Signal(SIGKILL);
    CHECK(killed.Finish().exitCode == kSignalExitBase + SIGKILL);
    REQUIRE(dir.Entries().size() == 1);
    CHECK(RunTool({"generate", "5", "-o", out}).exitCode == 0);
    CHECK(dir.Entries() == std::vector<std::string>{"out.ogg"});
}

TEST_CASE("generating a long many-channel signal takes memory for a piece of it only") {
    if (kAddressSanitized) return;
    // 7 s at 768 kHz on 8 channels would be 344 MB as doubles, beyond the limit.
    const ToolRun run =
        RunTool({"generate", "1", "--tone", "7000", "--rate", "768000", "--channels", "8", "-o", "/dev/null"},
                "", AddressSpaceLimit(std::uint64_t{256} << 20));
    CHECK(run.err == "");
    CHECK(run.exitCode == 0);
}

}  // namespace
}  // namespace cli_test

// The exit statuses --help documents, for the failures that used to hide: output that cannot be
// written (help and version text too, a reader gone from a pipe) and the signals that stop the work.
#include <doctest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>

#include "audio_fixture.h"
#include "json_reader.h"
#include "tool_steps.h"

namespace cli_test {
namespace {

using namespace std::chrono_literals;

constexpr int kExitFileFailed = 1;
// A run ended by a signal is expected to report 128 plus the signal's number, the shell
// convention: SIGINT is 2, which gives 130, and SIGTERM is 15, which gives 143.
constexpr int kSignalExitBase = 128;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_CASE("help and version text that cannot be written fail with the cause") {
    ToolSetup full;
    // On Linux /dev/full opens normally and fails every write with "no space left", so the error
    // shows up only if the tool checks its writes.
    full.outputPath = "/dev/full";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-V"}, {"help", "decode"}, {"redact", "--help"}}) {
        CAPTURE(args.front());
        const ToolRun run = RunTool(args, "", full);
        CHECK(run.exitCode == kExitFileFailed);
        CHECK(run.err == "dtmf2: standard output: write failed (No space left on device)\n");
    }
}

TEST_CASE("a reader gone from standard output is a failed write for decode and redact alike") {
    // SIGPIPE at its default, as a shell leaves it.
    const ScratchDir dir;
    const std::string keys = Generate(dir, "keys.wav", "123");
    // The cases that read "-" take headerless samples on standard input, so the WAV file is
    // reduced to its bare sample bytes.
    const std::string raw = RawBytes(ReadPcm(keys).samples);
    ToolSetup closed;
    closed.closedOutput = true;
    struct Case {
        std::vector<std::string> args;
        std::string input;
    };
    const Case cases[] = {
        {{"decode", keys}, ""},
        {{"decode", "-"}, raw},
        {{"redact", keys, "-o", dir.File("out.wav")}, ""},
        {{"redact", "-", "-o", "-"}, raw},
    };
    for (const Case& c : cases) {
        CAPTURE(c.args.front() + " " + c.args[1]);
        const ToolRun run = RunTool(c.args, c.input, closed);
        // By default SIGPIPE would kill the tool before it could say anything. Status 1 with a
        // message shows that it outlived the signal and saw the write itself fail.
        CHECK(run.exitCode == kExitFileFailed);
        CHECK(Contains(run.err, "dtmf2: standard output: write failed (Broken pipe)\n"));
    }
}

TEST_CASE("a signal while a file is read closes the JSON with the error and ends the tool by that signal") {
    const ScratchDir dir;
    std::string keys;
    while (keys.size() < 150) keys += "0123456789";
    const std::string wav = ReadBytes(Generate(dir, "long.wav", keys));
    const std::string next = Generate(dir, "next.wav", "9");
    // A 44-byte WAV header plus 12 seconds of 8000 samples of 2 bytes each: 192044 bytes in all.
    const std::size_t twelveSeconds = 44 + 12 * 8000 * 2;
    const std::string target = dir.File("out.wav");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string reason = signal == SIGINT    ? "interrupted by SIGINT"
                                   : signal == SIGTERM ? "interrupted by SIGTERM"
                                                       : "interrupted by SIGHUP";
        for (const std::string command : {"decode", "redact"}) {
            CAPTURE(reason);
            CAPTURE(command);
            // The file after it is never begun.
            const std::vector<std::string> args =
                command == "decode"
                    ? std::vector<std::string>{command, "--format", "json", "/dev/stdin", next}
                    : std::vector<std::string>{command, "--format", "json", "/dev/stdin", "-o", target};
            LiveTool tool(args);
            tool.Write(wav.substr(0, twelveSeconds));
            // The text never comes, so this waits out the 300 ms, giving the tool time to take in
            // what was sent and block on its next read before the signal arrives.
            tool.ReadUntil("never printed", 300ms);
            tool.Signal(signal);
            // The read the signal found waiting goes on to the end of its block.
            tool.Write(wav.substr(twelveSeconds, twelveSeconds));
            const ToolRun run = tool.Finish();
            CHECK(run.exitCode == kSignalExitBase + signal);
            CHECK(run.err == "dtmf2: /dev/stdin: " + reason + "\n");
            const JsonValue files = ParseJson(run.out)["files"];
            // Only the interrupted input may be listed; an entry for the second file would mean
            // that decoding went on after the signal. REQUIRE also guards the items[0] below.
            REQUIRE(files.items.size() == 1);
            CHECK(files.items[0]["error"].text == reason);
            // An interrupted redact must leave nothing under the output name. For decode, which is
            // given no output file, this holds anyway.
            CHECK(!std::filesystem::exists(target));
        }
    }
}

TEST_CASE("a signal ends the copy of a pipe whose writer has stalled") {
    // A FLAC stream is copied to a temporary file before libsndfile reads it; its writer sends half.
    const ScratchDir dir;
    const std::string flac = ReadBytes(Generate(dir, "keys.flac", "0123456789"));
    for (const std::string command : {"decode", "redact"}) {
        CAPTURE(command);
        const std::vector<std::string> args =
            command == "decode" ? std::vector<std::string>{command, "--format", "json", "/dev/stdin"}
                                : std::vector<std::string>{command,      "--format", "json",
                                                           "/dev/stdin", "-o",       dir.File("out.flac")};
        LiveTool tool(args);
        // The second half is never sent, so the copy cannot reach the end of the stream and is
        // left waiting for more.
        tool.Write(flac.substr(0, flac.size() / 2));
        tool.ReadUntil("never printed", 300ms);
        tool.Interrupt();
        // The closing brackets have to arrive within five seconds although no further input was
        // written. This comes before Finish, so the signal alone must have ended the wait.
        CHECK(tool.ReadUntil("]}", 5s).find("\"error\": \"interrupted by SIGINT\"") != std::string::npos);
        const ToolRun run = tool.Finish();
        CHECK(run.exitCode == kSignalExitBase + SIGINT);
        CHECK(run.err == "dtmf2: /dev/stdin: interrupted by SIGINT\n");
    }
}

TEST_CASE("the live redact filter notes a trailing half sample as decode does") {
    // 8001 zero bytes are 4000 samples of 2 bytes and one byte over. The whole samples come out as
    // 8000 bytes and the odd byte is dropped with a note, without failing the run.
    const ToolRun run = RunTool({"redact", "--rate", "8000", "-", "-o", "-"}, std::string(8001, '\0'));
    CHECK(run.exitCode == 0);
    CHECK(run.out.size() == 8000);
    // Only the start of standard error is compared, so other lines may follow the note but none
    // may come before it.
    CHECK(run.err.rfind("dtmf2: standard input: the last byte was half a sample and was left out\n", 0) == 0);
}

}  // namespace
}  // namespace cli_test

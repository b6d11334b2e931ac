// Inputs beyond the names given: the files below a folder (--recursive) and lists of names
// (--files-from).
#include <doctest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "audio_fixture.h"
#include "csv_reader.h"
#include "tool_steps.h"

namespace cli_test {
namespace {

// The files and their file rows' status, in the order the csv has them.
std::vector<std::string> FileRows(const ToolRun& run) {
    std::vector<std::string> files;
    for (const CsvRow& row : RecordRows(ParseCsv(run.out), "file"))
        files.push_back(row[kFileColumn] + " " + row[kStatusColumn]);
    return files;
}

TEST_CASE("--recursive decodes the audio below a folder in byte order and passes over what is no audio") {
    const ScratchDir dir;
    const std::string calls = dir.File("calls");
    for (const char* folder : {"calls", "calls/a", "calls/a/deep", "calls/b", "empty"})
        REQUIRE(::mkdir(dir.File(folder).c_str(), 0755) == 0);
    Generate(dir, "calls/b/one.wav", "12");
    Generate(dir, "calls/a/deep/x.flac", "3");
    Generate(dir, "calls/A.wav", "4");
    Generate(dir, "calls/b/quiet.wav", "5", {"--level", "-120"});  // no key in it
    WriteBytes(dir.File("calls/a/notes.txt"), "call notes\n");
    // A link to a file is followed; a link to a folder is not (one back up would never end),
    // and a FIFO, which nobody may ever write, is left out.
    REQUIRE(::symlink("../b/one.wav", dir.File("calls/a/link.wav").c_str()) == 0);
    REQUIRE(::symlink("..", dir.File("calls/a/up").c_str()) == 0);
    REQUIRE(::mkfifo(dir.File("calls/b/fifo").c_str(), 0600) == 0);

    const ToolRun run = Decode({"--format", "csv", "--recursive", calls});
    CHECK(run.exitCode == 0);
    CHECK(FileRows(run) == std::vector<std::string>{calls + "/A.wav ok", calls + "/a/deep/x.flac ok",
                                                    calls + "/a/link.wav ok", calls + "/b/one.wav ok",
                                                    calls + "/b/quiet.wav ok"});
    CHECK(run.err ==
          "dtmf2: " + calls + "/a/notes.txt: skipped, not a readable audio file (Format not recognised.)\n");
    CHECK(Decode({"-r", calls + "/b"}).out == calls + "/b/one.wav: 12\n" + calls + "/b/quiet.wav: \n");

    const ToolRun empty = Decode({"-r", dir.File("empty")});
    CHECK(empty.exitCode == 0);
    CHECK(empty.out == "");
    CHECK(empty.err == "dtmf2: " + dir.File("empty") + ": no files below it\n");

    // Named on the command line, a file that is no audio is an input that failed, as before.
    const ToolRun named = Decode({"--format", "csv", "-r", dir.File("calls/a/notes.txt")});
    CHECK(named.exitCode == 1);
    CHECK(FileRows(named) == std::vector<std::string>{dir.File("calls/a/notes.txt") + " error"});
}

TEST_CASE("a folder without --recursive is an input that failed, and the message names the option") {
    const ScratchDir dir;
    const std::string calls = dir.File("calls");
    REQUIRE(::mkdir(calls.c_str(), 0755) == 0);
    const std::string keys = Generate(dir, "calls/keys.wav", "7");
    const ToolRun run = Decode({"--format", "csv", calls, keys});
    CHECK(run.exitCode == 1);
    CHECK(FileRows(run) == std::vector<std::string>{calls + " error", keys + " ok"});
    CHECK(run.err == "dtmf2: " + calls + ": is a folder; --recursive decodes the audio files below it\n");
}

TEST_CASE("--files-from takes names one per line or ended by NUL, from a file or standard input") {
    const ScratchDir dir;
    const std::string first = Generate(dir, "first call.wav", "1");
    const std::string second = Generate(dir, "second\ncall.wav", "2");  // a newline in the name
    const std::string list = dir.File("list.txt");
    struct Case {
        std::vector<std::string> options;
        std::string listed;
        bool fromStdin;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {{}, first + "\n\n  \n" + first + "\n", false, {first + " ok", first + " ok"}},
        {{"-0"}, first + '\0' + second + '\0', true, {first + " ok", second + " ok"}},
        {{"--null"}, second + '\0' + '\0' + first, false, {second + " ok", first + " ok"}},
        {{}, "", true, {}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.listed);
        std::vector<std::string> args = {"--format", "csv", "--files-from", c.fromStdin ? "-" : list};
        args.insert(args.end(), c.options.begin(), c.options.end());
        if (!c.fromStdin) WriteBytes(list, c.listed);
        const ToolRun run = Decode(args, c.fromStdin ? c.listed : "");
        CHECK(run.exitCode == 0);
        CHECK(run.err == "");
        CHECK(FileRows(run) == c.files);
    }
    // Names given and listed are decoded in that order, and text names each file, even one alone.
    WriteBytes(list, first + "\n");
    CHECK(Decode({"--files-from", list}).out == first + ": 1\n");
    CHECK(Decode({dir.File("second\ncall.wav"), "--files-from", list}).out ==
          second + ": 2\n" + first + ": 1\n");
}

TEST_CASE("the list and folder options refuse what they cannot do") {
    const ScratchDir dir;
    const RefusedCommandLine cases[] = {
        {{"--files-from", dir.File("missing.txt")},
         "--files-from " + dir.File("missing.txt") + ": No such file"},
        {{"--null", "a.wav"}, "--null says how the --files-from list is separated"},
        {{"--files-from", "-", "-"}, "standard input (-) is raw audio; --files-from takes files"},
        {{"-r", "-"}, "standard input (-) is raw audio; --recursive takes files"},
        {{"--files-from", ""}, "option --files-from: needs a file name"},
    };
    for (const RefusedCommandLine& c : cases) {
        CAPTURE(c.named);
        CheckRefused(Decode(c.args), c.named);
    }
}

}  // namespace
}  // namespace cli_test

// Failing inputs and bad command lines: one clear message, a documented exit status, the rest still done.
#include <doctest.h>

#include <algorithm>

#include "audio_fixture.h"
#include "tool_steps.h"

namespace cli_test {
namespace {

// The status expected when an input cannot be decoded or an output cannot be written, even if the
// other files of the run came out well.
constexpr int kExitFileFailed = 1;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_CASE("a missing, unreadable or undecodable file fails alone, named in one message") {
    const ScratchDir dir;
    const std::string good = Generate(dir, "good.wav", "42");
    const std::string corrupt = dir.File("corrupt.wav");
    WriteBytes(corrupt, "RIFF\x10\x00\x00\x00WAVEjunk that is not audio at all");
    const std::string text = dir.File("notes.txt");
    WriteBytes(text, "just some words\n");
    const std::string missing = dir.File("missing.wav");

    struct Case {
        std::string path;
        std::string reason;
    };
    // The last path is the scratch folder itself, which must be refused with a hint at --recursive
    // and not with the message for undecodable audio.
    const Case cases[] = {
        {missing, "No such file or directory"},
        {corrupt, "not a readable audio file"},
        {text, "not a readable audio file"},
        {dir.File(""), "is a folder; --recursive decodes the audio files below it"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.path);
        // The failing path stands between two good ones, so the output shows both that the file
        // before it is kept and that the work goes on after it.
        const ToolRun run = Decode({good, c.path, good});
        CHECK(run.exitCode == kExitFileFailed);
        CHECK(run.out == good + ": 42\n" + good + ": 42\n");
        // rfind with position 0 can match only at the very start, so this is a prefix test: the
        // message must open with the tool's name and the path at fault.
        CHECK(run.err.rfind("dtmf2: " + c.path + ": ", 0) == 0);
        CHECK(Contains(run.err, c.reason));
        // One newline means one message, so a failure reported twice, or with an extra line from a
        // library, is caught here.
        CHECK(std::count(run.err.begin(), run.err.end(), '\n') == 1);
    }

    // With JSON output the reason has to appear in the document on standard output as well, where
    // a program reading the results will look for it.
    const ToolRun json = Decode({"--format", "json", missing});
    CHECK(json.exitCode == kExitFileFailed);
    CHECK(Contains(json.out, "\"error\": \"No such file or directory\""));
}

TEST_CASE("with many files decoded at once, each message names the file at fault") {
    // libsndfile keeps the reason an open failed in one variable for the whole process. The WAV
    // file's chunks fit in it, so that libsndfile is the one to refuse it.
    const ScratchDir dir;
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes; a plain literal turned into a string would end at the
    // first of them. The RIFF size 0x10 is 16: 4 bytes of WAVE, 8 of chunk header and the 4 bytes
    // abcd that the chunk declares.
    const std::string corrupt = "RIFF\x10\x00\x00\x00WAVEjunk\x04\x00\x00\x00"s + "abcd";
    // With 200 failing files shared among 16 jobs, many opens overlap, which gives one file's
    // reason the chance to turn up in another's message.
    constexpr int kFiles = 200;
    std::vector<std::string> args = {"decode", "-j", "16"};
    // Even numbers become damaged .wav files and odd ones plain text, so neighbouring files fail
    // for different reasons and a swapped reason can be told apart.
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = dir.File(std::to_string(i) + (i % 2 == 0 ? ".wav" : ".txt"));
        WriteBytes(path, i % 2 == 0 ? corrupt : "just some words\n");
        args.push_back(path);
    }
    const ToolRun run = RunTool(args);
    CHECK(run.exitCode == kExitFileFailed);
    std::size_t lines = 0;
    // Each step moves to just after the next newline, and the loop ends when that is the end of
    // the text. It relies on the last message ending in a newline: npos + 1 is 0, which would
    // start the walk again.
    for (std::size_t at = 0; at < run.err.size(); at = run.err.find('\n', at) + 1, ++lines) {
        const std::string line = run.err.substr(at, run.err.find('\n', at) - at);
        CAPTURE(line);
        // The extension in the message says which file it names, and so which of the two reasons
        // must follow.
        const bool wav = Contains(line, ".wav: ");
        CHECK(Contains(line, wav ? "(Error in WAV file" : "(Format not recognised"));
    }
    CHECK(lines == kFiles);
}

TEST_CASE("bad command lines are refused with a message naming the option") {
    const ScratchDir dir;
    const std::string good = Generate(dir, "good.wav", "1");
    // Each entry pairs the arguments with a piece of text that the refusal must contain, mostly
    // the option or the value at fault. Numbers are covered in several forms that a lenient parser
    // would accept, such as a leading plus, a leading space and hexadecimal.
    const RefusedCommandLine cases[] = {
        {{}, "no command"},
        {{"encode", good}, "'encode'"},
        {{"decode"}, "no input file"},
        {{"decode", "--format", "xml", good}, "--format"},
        {{"decode", "--quality", "high", good}, "--quality"},
        {{"decode", "--threshold", good}, "--threshold"},
        {{"decode", "--block", "0", good}, "--block"},
        {{"decode", "--block", "+10", good}, "'+10'"},
        {{"decode", "--block", " 10", good}, "' 10'"},
        {{"generate", "1", "-o", dir.File("x.wav"), "--tone", "+50"}, "'+50'"},
        {{"generate", "1", "-o", dir.File("x.wav"), "--tone", "0x10"}, "'0x10'"},
        {{"decode", "--channels", "3", "-"}, "--channels"},
        {{"decode", "--rate", "-8000", "-"}, "--rate"},
        {{"decode", "-j", "0", good}, "-j"},
        {{"decode", "--colour", good}, "--colour"},
        {{"decode", "-", good}, "standard input"},
        {{"decode", "--rate", "8000", good}, "--rate describes raw standard input"},
        {{"decode", "--channel", "1", "-"}, "--channel applies to files only"},
        {{"decode", "--format"}, "--format needs a value"},
        {{"decode", "--literal", "--min-duration", "40", good}, "--min-duration tunes the verified detector"},
        {{"decode", "--min-share", "1.5", good}, "--min-share"},
        {{"decode", "--literal", "--mix", good}, "--mix is the verified detector's"},
        {{"decode", "--mix", "--channel", "2", good}, "--mix and --channel exclude each other"},
        {{"decode", "--mix=yes", good}, "'--mix=yes'"},
        {{"decode", "--max-twist", "loud", good}, "--max-twist"},
        {{"decode", "--max-gain", "-3", good}, "--max-gain"},
        {{"generate", "12X", "-o", dir.File("x.wav")}, "'X'"},
        {{"generate", "12"}, "-o FILE"},
        {{"generate", "12", "-o", dir.File("x.wav"), "--rate", "3000"}, "--rate 3000"},
        {{"generate", "12", "-o", dir.File("x.wav"), "--level", "3"}, "--level"},
        {{"generate", "12", "-o", dir.File("x.flac"), "--encoding", "float"}, "x.flac"},
    };
    for (const RefusedCommandLine& c : cases) {
        CAPTURE(c.named);
        const ToolRun run = RunTool(c.args);
        CheckRefused(run, c.named);
        CHECK(run.err.rfind("dtmf2: ", 0) == 0);
    }
}

TEST_CASE("an output file that cannot be written fails the generation") {
    const ScratchDir dir;
    // The folder in this path is never created, so opening the output file has to fail.
    const std::string path = dir.File("no-such-folder/out.wav");
    const ToolRun run = RunTool({"generate", "1", "-o", path});
    CHECK(run.exitCode == kExitFileFailed);
    CHECK(Contains(run.err, "dtmf2: " + path + ": cannot write"));
}

TEST_CASE("the tool says when the recogniser clamped --quality or --threshold, and decodes on") {
    // They are the settings of --literal's recogniser; the default detector has none.
    const ScratchDir dir;
    const std::string path = Generate(dir, "keys.wav", "369");
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    // Values just outside or far outside the range are moved to its nearest end, 0 to 1 and 9 to 4
    // for the quality, 91 to 90 for the threshold. Quality 4 with threshold 30 is in range and
    // must pass without a word. The last two leave out --literal and get a different note.
    const Case cases[] = {
        {{"--literal", "--quality", "0"}, "dtmf2: --quality 0 was clamped to 1 by the recogniser\n"},
        {{"--literal", "--quality", "9"}, "dtmf2: --quality 9 was clamped to 4 by the recogniser\n"},
        {{"--literal", "--threshold", "-5"}, "dtmf2: --threshold -5 was clamped to 1 by the recogniser\n"},
        {{"--literal", "--threshold", "91"}, "dtmf2: --threshold 91 was clamped to 90 by the recogniser\n"},
        {{"--literal", "--quality", "4", "--threshold", "30"}, ""},
        {{"--quality", "2"},
         "dtmf2: --quality sets the recogniser of --literal; the default detector does not use it\n"},
        {{"--threshold", "91"},
         "dtmf2: --threshold sets the recogniser of --literal; the default detector does not use it\n"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.message);
        std::vector<std::string> args = c.options;
        args.push_back(path);
        const ToolRun run = Decode(args);
        // A clamped or unused setting is only a remark, so the run still counts as a success.
        CHECK(run.exitCode == 0);
        // The comparison is exact, so the case with an empty message also proves that nothing else
        // is written to standard error.
        CHECK(run.err == c.message);
    }
    // A threshold no tone can clear finds nothing; a clamped low one still finds the keys.
    CHECK(Decode({"--literal", "--threshold", "91", path}).out == "\n");
    CHECK(Decode({"--literal", "--quality", "9", path}).out == "369\n");
    // The same 91 that silences the literal recogniser changes nothing here, because the default
    // detector does not use the threshold.
    CHECK(Decode({"--threshold", "91", path}).out == "369\n");
}

}  // namespace
}  // namespace cli_test

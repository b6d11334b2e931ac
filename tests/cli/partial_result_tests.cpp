// Inputs that end early or fail part-way: the keys found up to there are printed in every
// format, the file and the cause are named, and the status is 1.
#include <doctest.h>

#include "audio_fixture.h"
#include "csv_reader.h"
#include "json_reader.h"
#include "sanitizer_build.h"
#include "tool_steps.h"

namespace cli_test {
namespace {

using namespace std::chrono_literals;

constexpr int kExitFileFailed = 1;
constexpr const char* kKeys = "0123456789";
constexpr auto kSettle = 500ms;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The first `share` of a file's bytes, as a file of its own.
std::string CutCopy(const ScratchDir& dir, const std::string& path, double share) {
    const std::string bytes = ReadBytes(path);
    const std::string cut = dir.File("cut-" + path.substr(path.find_last_of('/') + 1));
    WriteBytes(cut, bytes.substr(0, static_cast<std::size_t>(static_cast<double>(bytes.size()) * share)));
    return cut;
}

// Keys found before the end: some, and only the first ones.
void CheckLeadingKeys(const std::string& keys) {
    CAPTURE(keys);
    CHECK(!keys.empty());
    CHECK(keys.size() < std::string(kKeys).size());
    CHECK(std::string(kKeys).rfind(keys, 0) == 0);
}

TEST_CASE("a file cut short gives the keys it holds in every format, names the cause and fails") {
    struct Case {
        std::string name;
        std::vector<std::string> generate;
        double share;
        std::string cause;
    };
    // Vorbis needs a few kilobytes of set-up before its first sample, hence the longer keys.
    const Case cases[] = {
        {"keys.wav", {}, 0.5, "shorter than its header says (16778 of the 33600 data bytes it declares)"},
        {"keys.aiff", {}, 0.5, "shorter than its header says"},
        {"keys.flac", {}, 0.6, "read failed ("},
        {"keys.ogg", {"--tone", "1000", "--pause", "1000"}, 0.7, "cut short"},
    };
    const ScratchDir dir;
    const std::string good = Generate(dir, "good.wav", "42");
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const std::string cut = CutCopy(dir, Generate(dir, c.name, kKeys, c.generate), c.share);

        const ToolRun text = Decode({good, cut, good});
        CHECK(text.exitCode == kExitFileFailed);
        CHECK(text.err.rfind("dtmf2: " + cut + ": " + c.cause, 0) == 0);
        const std::string head = good + ": 42\n" + cut + ": ";
        REQUIRE(text.out.rfind(head, 0) == 0);
        const std::string keys = text.out.substr(head.size(), text.out.find('\n', head.size()) - head.size());
        CheckLeadingKeys(keys);
        CHECK(text.out == head + keys + "\n" + good + ": 42\n");

        const ToolRun json = Decode({"--format", "json", cut});
        CHECK(json.exitCode == kExitFileFailed);
        const JsonValue file = ParseJson(json.out)["files"].items.at(0);
        CHECK(file["keys"].text == keys);
        CHECK(file["events"].items.size() == keys.size());
        CHECK(Contains(file["error"].text, c.cause));

        const ToolRun csv = Decode({"--format", "csv", cut});
        CHECK(csv.exitCode == kExitFileFailed);
        const std::vector<CsvRow> rows = ParseCsv(csv.out);
        CHECK(RecordRows(rows, "press").size() == keys.size());
        CHECK(rows.back().at(kStatusColumn) == "error");
        CHECK(Contains(rows.back().at(kErrorColumn), c.cause));
    }
}

TEST_CASE("a stream that ends before the length its header declares fails with the keys so far") {
    // Through a pipe libsndfile cannot check the header against the file's size, as with a
    // file truncated while it is read: fewer frames arrive than the header declared.
    const ScratchDir dir;
    const std::string whole = ReadBytes(Generate(dir, "keys.wav", kKeys));
    const ToolRun run = RunTool({"decode", "/dev/stdin"}, whole.substr(0, whole.size() / 2));
    CHECK(run.exitCode == kExitFileFailed);
    CHECK(run.out == "01234\n");
    CHECK(run.err ==
          "dtmf2: /dev/stdin: shorter than its header says (ended after 8389 of the 16800 frames it "
          "declares)\n");
}

TEST_CASE("a truncated Ogg stream of unknown length is reported when standard error is a terminal") {
    // libsndfile gives such a stream INT64_MAX frames, which once overflowed the progress sum.
    const ScratchDir dir;
    const std::string cut = CutCopy(dir, Generate(dir, "keys.ogg", kKeys), 0.5);
    const ToolRun run = RunToolOnTerminal({"decode", cut});
    CHECK(run.exitCode == kExitFileFailed);
    CHECK(Contains(run.err, cut + ": cut short (the Ogg stream has no last page)"));
}

TEST_CASE("a read error on standard input keeps the keys found and the key still held") {
    // At this rate no block boundary inside the held tone can split it.
    const ScratchDir dir;
    const Pcm ended = ReadPcm(Generate(dir, "ended.wav", "12", {"--rate", "44100"}));
    const Pcm held =
        ReadPcm(Generate(dir, "held.wav", "3", {"--rate", "44100", "--tone", "400", "--pause", "0"}));
    std::vector<std::int16_t> samples = ended.samples;
    samples.insert(samples.end(), held.samples.begin(), held.samples.end());
    struct Case {
        std::string format;
        std::string expected;
    };
    const Case cases[] = {{"text", "123\n"}, {"json", ""}};
    for (const Case& c : cases) {
        CAPTURE(c.format);
        ToolSetup setup;
        setup.socketInput = true;
        LiveTool tool({"decode", "--rate", "44100", "--format", c.format, "-"}, setup);
        tool.Write(RawBytes(samples));
        // Let the tool take what was sent before the connection breaks.
        tool.ReadUntil("never printed", kSettle);
        tool.ResetInput();
        const ToolRun run = tool.Finish();
        CHECK(run.exitCode == kExitFileFailed);
        CHECK(run.err == "dtmf2: standard input: read failed (Connection reset by peer)\n");
        if (c.expected.empty()) {
            const JsonValue file = ParseJson(run.out)["files"].items.at(0);
            CHECK(file["keys"].text == "123");
            CHECK(file["error"].text == "read failed (Connection reset by peer)");
        } else {
            CHECK(run.out == c.expected);
        }
    }
}

TEST_CASE(
    "memory running out on standard input is reported and the output completed; the default has no such "
    "block") {
    if (kAddressSanitized) return;
    // One block of 2^24 elements at 8000 Hz becomes 185 million analysis samples: more than
    // the limit lets the recogniser hold. (The verified detector takes a block in slices, so
    // only the component's own recogniser meets this.)
    const std::string input(std::size_t{2} << 24, '\0');
    const ToolRun run = RunTool({"decode", "--literal", "--format", "json", "--block", "16777216", "-"},
                                input, AddressSpaceLimit(std::uint64_t{512} << 20));
    CHECK(run.exitCode == kExitFileFailed);
    CHECK(run.err.rfind("dtmf2: standard input: out of memory", 0) == 0);
    const JsonValue file = ParseJson(run.out)["files"].items.at(0);
    CHECK(file["keys"].text == "");
    CHECK(Contains(file["error"].text, "out of memory"));
    const ToolRun verified = RunTool({"decode", "--format", "json", "--block", "16777216", "-"}, input,
                                     AddressSpaceLimit(std::uint64_t{512} << 20));
    CHECK(verified.exitCode == 0);
    // Zeros hold no key, which raw input read in the wrong format would not hold either.
    CHECK(verified.err.rfind("dtmf2: standard input: no key in 2097.152 s read as s16 little-endian", 0) ==
          0);
}

TEST_CASE("every file gets its line when not all decoding threads can be started") {
    if (kAddressSanitized) return;
    const ScratchDir dir;
    const std::string path = Generate(dir, "keys.wav", "5");
    constexpr int kFiles = 300;
    std::vector<std::string> args = {"decode", "--format", "json", "-j", std::to_string(kFiles)};
    for (int i = 0; i < kFiles; ++i) args.push_back(path);
    // 300 thread stacks of 8 MB do not fit in 1 GB.
    ToolSetup setup = AddressSpaceLimit(std::uint64_t{1} << 30);
    setup.limits.push_back({RLIMIT_STACK, std::uint64_t{8} << 20});
    const ToolRun run = RunTool(args, "", setup);
    CHECK(Contains(run.err, "dtmf2: could start only "));
    const JsonValue document = ParseJson(run.out);
    CHECK(document["files"].items.size() == kFiles);
}

}  // namespace
}  // namespace cli_test

// The text, JSON and CSV outputs: structure, order and the times of each press.
#include <doctest.h>

#include <cmath>

#include "audio_fixture.h"
#include "csv_reader.h"
#include "json_reader.h"
#include "tool_steps.h"

namespace cli_test {
namespace {

// The default detector times a press by its tones' own edges, within about a millisecond on
// generated tones; printed to the millisecond, 4 ms either way fails when the timing is 5 ms off.
constexpr double kTimeTolerance = 0.004;

// Start in seconds of the press at `index`, counted from 0: a generated file opens with a pause,
// and a pause follows each tone. With tones and pauses of 0.1 s, press 2 starts at 0.1 + 2 * 0.2 =
// 0.5 s. Called with the number of keys it gives the length of the whole file, 0.7 s for three. It
// holds only for files generated with the default --tone and --pause.
double ToneStart(std::size_t index) {
    return kPauseSeconds + static_cast<double>(index) * (kToneSeconds + kPauseSeconds);
}

TEST_CASE("json holds one document with the keys and press times of each file") {
    const ScratchDir dir;
    const std::string keys = "36#";
    // The two files differ in rate, channels and noise but not in keys or timing, so one loop can
    // hold both to the same expected values.
    const std::string mono = Generate(dir, "mono.wav", keys, {"--snr", "20"});
    const std::string stereo = Generate(dir, "stereo.wav", keys, {"--rate", "44100", "--channels", "2"});
    const ToolRun run = Decode({"--format", "json", mono, stereo});
    REQUIRE(run.exitCode == 0);
    const JsonValue document = ParseJson(run.out);
    const JsonValue& files = document["files"];
    REQUIRE(files.items.size() == 2);
    CHECK(files.items[0]["file"].text == mono);
    CHECK(files.items[1]["file"].text == stereo);
    for (const JsonValue& file : files.items) {
        CAPTURE(file["file"].text);
        CHECK(file["keys"].text == keys);
        // doctest scales epsilon by one plus the larger value, so for 0.7 s this allows about 1.7
        // ms.
        CHECK(file["seconds"].number == doctest::Approx(ToneStart(keys.size())).epsilon(0.001));
        const auto& events = file["events"].items;
        // Must stop the test on a mismatch, because the loop below uses the same index for `keys`
        // and `events`.
        REQUIRE(events.size() == keys.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            CAPTURE(i);
            CHECK(events[i]["key"].text == std::string(1, keys[i]));
            CHECK(std::abs(events[i]["start"].number - ToneStart(i)) < kTimeTolerance);
            CHECK(std::abs(events[i]["end"].number - (ToneStart(i) + kToneSeconds)) < kTimeTolerance);
        }
    }
}

TEST_CASE(
    "names that are not UTF-8 are escaped in decode's and redact's csv and json, the same in all, and text "
    "keeps "
    "them") {
    // Each byte that is no part of a UTF-8 character becomes \xHH and a backslash \\, so that
    // the output is valid UTF-8 and the name can be had back; characters that are UTF-8 stay.
    struct Case {
        std::string name;
        // The name as the csv and json readers give it back, after they have undone their own
        // format's quoting. In these literals a doubled backslash is one character, so caf\\xe9
        // stands for a backslash, an x and two hex digits.
        std::string escaped;
    };
    const Case cases[] = {
        {"caf\xe9.wav", "caf\\xe9.wav"},
        {"a\\b.wav", "a\\\\b.wav"},
        {"\xed\xa0\x80.wav", "\\xed\\xa0\\x80.wav"},  // an encoded surrogate
        {"\xc0\xaf.wav", "\\xc0\\xaf.wav"},           // an overlong '/'
        {"\xe2\x82.wav", "\\xe2\\x82.wav"},           // a character cut short
        {"\xc3\xa9 \xf0\x9f\x93\x9e.wav", "\xc3\xa9 \xf0\x9f\x93\x9e.wav"},
    };
    const ScratchDir dir;
    const std::string keys = Generate(dir, "keys.wav", "7");
    std::vector<std::string> names;
    for (const Case& c : cases) {
        names.push_back(dir.File(c.name));
        // Each name gets a copy of the same audio, so the results differ in the name alone and
        // each file holds the one key 7.
        WriteBytes(names.back(), ReadBytes(keys));
    }
    std::vector<std::string> args = {"--format", "csv"};
    args.insert(args.end(), names.begin(), names.end());
    const std::vector<CsvRow> rows = RecordRows(ParseCsv(Decode(args).out), "file");
    // Replaces the value after --format, which has to stay at index 1; the names behind it are
    // kept for the second run.
    args[1] = "json";
    const ToolRun json = Decode(args);
    REQUIRE(json.exitCode == 0);
    // Taken as a copy, not a reference: operator[] returns a reference into the parsed document,
    // which is a temporary and is gone after this statement.
    const JsonValue files = ParseJson(json.out)["files"];
    REQUIRE(rows.size() == std::size(cases));
    REQUIRE(files.items.size() == std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        CAPTURE(cases[i].escaped);
        CHECK(rows[i][kFileColumn] == dir.File(cases[i].escaped));
        CHECK(files.items[i]["file"].text == dir.File(cases[i].escaped));
    }
    // Drops --format and its value so that only the names are left and the default text output is
    // used. There the raw byte 0xe9 of the first name has to appear unchanged.
    args.erase(args.begin(), args.begin() + 2);
    CHECK(Decode(args).out.find(names[0] + ": 7\n") != std::string::npos);

    // redact's reports name the inputs the same way (nothing written: --dry-run).
    std::vector<std::string> redact = {"redact", "--dry-run", "--format", "csv"};
    redact.insert(redact.end(), names.begin(), names.end());
    const std::vector<CsvRow> spans = ParseCsv(RunTool(redact).out);
    // Here the format's value is at index 3, behind the subcommand, --dry-run and --format.
    redact[3] = "json";
    const ToolRun redactJson = RunTool(redact);
    REQUIRE(redactJson.exitCode == 0);
    const JsonValue redacted = ParseJson(redactJson.out)["files"];
    REQUIRE(spans.size() == 1 + std::size(cases));  // the header, then one span of each file's key
    REQUIRE(redacted.items.size() == std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        CAPTURE(cases[i].escaped);
        CHECK(spans[1 + i][0] == dir.File(cases[i].escaped));
        CHECK(redacted.items[i]["file"].text == dir.File(cases[i].escaped));
    }
}

TEST_CASE(
    "csv has its header, a row per press with times and measures, and a file row, quoting awkward names") {
    const ScratchDir dir;
    const std::string keys = "0*D";
    // The comma and the quotes in the name would split or end a csv field unless it is quoted and
    // its quotes doubled; the comparison with `path` below shows that the name survives the round
    // trip.
    const std::string path =
        Generate(dir, "a, \"quoted\" name.wav", keys, {"--rate", "11025", "--snr", "20"});
    const ToolRun run = Decode({"--format", "csv", path});
    REQUIRE(run.exitCode == 0);
    const std::vector<CsvRow> rows = ParseCsv(run.out);
    // The header, three presses and the closing file row: five rows.
    REQUIRE(rows.size() == keys.size() + 2);
    CHECK(rows[0] == CsvRow{"file", "record", "key", "start", "end", "channel", "channels", "row_level_db",
                            "column_level_db", "confidence", "seconds", "status", "error"});
    for (std::size_t i = 0; i < keys.size(); ++i) {
        CAPTURE(i);
        const CsvRow& row = rows[i + 1];
        REQUIRE(row.size() == kCsvColumns);
        CHECK(row[kFileColumn] == path);
        CHECK(row[kRecordColumn] == "press");
        CHECK(row[kKeyColumn] == std::string(1, keys[i]));
        // Millisecond precision: three decimals.
        CHECK(row[kStartColumn].size() == row[kStartColumn].find('.') + 4);
        CHECK(std::abs(std::stod(row[kStartColumn]) - ToneStart(i)) < kTimeTolerance);
        CHECK(std::abs(std::stod(row[kEndColumn]) - (ToneStart(i) + kToneSeconds)) < kTimeTolerance);
        CHECK(row[kChannelColumn] == "1");
        CHECK(row[kChannelsColumn] == "1");
        // Generated at -10 dBFS with no twist, at 20 dB SNR.
        CHECK(std::abs(std::stod(row[kRowLevelColumn]) + 10.0) < 1.0);
        CHECK(std::abs(std::stod(row[kColumnLevelColumn]) + 10.0) < 1.0);
        CHECK(std::stod(row[kConfidenceColumn]) > 0.5);
        CHECK(std::stod(row[kConfidenceColumn]) <= 1.0);
        // Joined to check three fields at once: the sum is empty only if each of them is. Length,
        // status and error belong to the file row.
        CHECK(row[kSecondsColumn] + row[kStatusColumn] + row[kErrorColumn] == "");
    }
    // The reverse of a press row: the columns from key to confidence are empty. The length is the
    // opening pause plus three tones with their pauses, 0.1 + 3 * 0.2 = 0.700 s.
    CHECK(rows.back() == CsvRow{path, "file", "", "", "", "", "", "", "", "", "0.700", "ok", ""});
}

TEST_CASE(
    "text prints the key string, with --events a line per press, and names files when there are several") {
    const ScratchDir dir;
    const std::string first = Generate(dir, "first.wav", "12");
    const std::string second = Generate(dir, "second.wav", "9");

    CHECK(Decode({first}).out == "12\n");
    // Two jobs may finish in either order, but the lines must follow the order of the arguments.
    CHECK(Decode({"-j", "2", first, second}).out == first + ": 12\n" + second + ": 9\n");

    const ToolRun events = Decode({"--events", first});
    REQUIRE(events.exitCode == 0);
    char key1 = 0;
    char key2 = 0;
    double start1 = 0, end1 = 0, start2 = 0, end2 = 0;
    // Seven characters and the terminating zero, which is why the format below reads at most %7s.
    char keys[8] = {};
    // Two lines of three values and the key string make 7 conversions. The \n in the format
    // matters: %c does not skip white space, so without it the second key would be read as the
    // line break.
    REQUIRE(std::sscanf(events.out.c_str(), "%c %lf %lf\n%c %lf %lf\n%7s", &key1, &start1, &end1, &key2,
                        &start2, &end2, keys) == 7);
    CHECK(key1 == '1');
    CHECK(key2 == '2');
    CHECK(std::string(keys) == "12");
    CHECK(std::abs(start1 - ToneStart(0)) < kTimeTolerance);
    CHECK(std::abs(end2 - (ToneStart(1) + kToneSeconds)) < kTimeTolerance);
}

TEST_CASE("one file's bytes in every format, whole or cut short, with and without -j") {
    // One file's keys are printed as they are found; the bytes are those of printing them once
    // the file is decoded, as earlier versions did, taken from such a version, with the channel
    // that every press now carries in csv and json (a mono file's: 1) and the times of the
    // detector that hears each channel at its own rate (each within 1 ms of the generated key).
    const ScratchDir dir;
    const std::string whole = Generate(dir, "keys.wav", "0123456789");
    const std::string cut = dir.File("cut.wav");
    // 16822 bytes are the 44 before the samples and 16778 of data. That is 8389 samples of 16
    // bits, 1.0486 s at 8000 Hz, printed as 1.049. The fifth key ends at 1.000 and the sixth would
    // start at 1.100, so the cut falls in a pause and exactly five keys remain.
    WriteBytes(cut, ReadBytes(whole).substr(0, 16822));
    const std::string cause = "shorter than its header says (16778 of the 33600 data bytes it declares)";
    const std::string cutError = "dtmf2: " + cut + ": " + cause + "\n";
    // Start and end of each press as printed. The keys are 0 to 9 in order, so a row's index is
    // also its key, which the builders below rely on. The strings are compared exactly, without
    // kTimeTolerance.
    const char* const times[][2] = {
        {"0.100", "0.200"}, {"0.300", "0.401"}, {"0.500", "0.599"}, {"0.700", "0.800"}, {"0.900", "1.000"},
        {"1.100", "1.200"}, {"1.300", "1.400"}, {"1.500", "1.599"}, {"1.700", "1.800"}, {"1.900", "2.000"}};
    const auto events = [&](std::size_t count) {
        std::string lines;
        for (std::size_t i = 0; i < count; ++i)
            lines += std::to_string(i) + " " + times[i][0] + " " + times[i][1] + "\n";
        return lines;
    };
    // Builds the whole csv output for the first `count` keys. Press rows leave the last three
    // columns empty; an empty `error` makes the file row's status ok. Path and error are put in
    // unquoted, which fits only while neither holds a comma, a quote or a line break.
    const auto rows = [&](const std::string& path, std::size_t count, const std::string& seconds,
                          const std::string& error) {
        std::string lines =
            "file,record,key,start,end,channel,channels,row_level_db,column_level_db,confidence,seconds,"
            "status,error\n";
        for (std::size_t i = 0; i < count; ++i) {
            lines += path + ",press," + std::to_string(i) + "," + times[i][0] + "," + times[i][1] +
                     ",1,1,-10.0,-10.0,1.000,,,\n";
        }
        return lines + path + ",file,,,,,,,,," + seconds + "," + (error.empty() ? "ok," : "error,") + error +
               "\n";
    };
    // Builds the whole json document for one file. The comma goes before each event but the first,
    // and the error member is present only for a file that failed. Path and error are inserted
    // without escaping, so they must hold no quote or backslash.
    const auto json = [&](const std::string& path, const std::string& seconds, std::size_t count,
                          const std::string& error) {
        std::string text = "{\"files\": [\n  {\"file\": \"" + path + "\", \"status\": \"" +
                           (error.empty() ? "ok" : "error") + "\", \"seconds\": " + seconds +
                           ", \"keys\": \"" + std::string("0123456789").substr(0, count) +
                           "\", \"events\": [";
        for (std::size_t i = 0; i < count; ++i) {
            text +=
                std::string(i == 0 ? "" : ",") + "\n    {\"key\": \"" + std::to_string(i) +
                "\", \"start\": " + times[i][0] + ", \"end\": " + times[i][1] +
                ", \"channel\": 1, \"channels\": [1], \"row_level_db\": -10.0, \"column_level_db\": -10.0, "
                "\"confidence\": 1.000}";
        }
        text += "\n  ]";
        if (!error.empty()) text += ", \"error\": \"" + error + "\"";
        return text + "}\n]}\n";
    };
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    // With csv, --events must change nothing, since the presses have their rows already. The cut
    // file's cause appears on standard error in each format and again inside the csv and json, but
    // not in the text output.
    const Case cases[] = {
        {{whole}, "0123456789\n", ""},
        {{"--events", whole}, events(10) + "0123456789\n", ""},
        {{"--format", "csv", whole}, rows(whole, 10, "2.100", ""), ""},
        {{"--format", "csv", "--events", whole}, rows(whole, 10, "2.100", ""), ""},
        {{"--format", "json", whole}, json(whole, "2.100", 10, ""), ""},
        {{cut}, "01234\n", cutError},
        {{"--events", cut}, events(5) + "01234\n", cutError},
        {{"--format", "csv", cut}, rows(cut, 5, "1.049", cause), cutError},
        {{"--format", "json", cut}, json(cut, "1.049", 5, cause), cutError},
    };
    for (const Case& c : cases) {
        // The empty list is a run without -j. Its type is spelled out because the compiler cannot
        // deduce one from the bare braces that follow.
        for (const std::vector<std::string>& jobs : {std::vector<std::string>{}, {"-j", "1"}, {"-j", "4"}}) {
            std::vector<std::string> args = jobs;
            args.insert(args.end(), c.args.begin(), c.args.end());
            std::string shown;
            for (const std::string& arg : args) shown += " " + arg;
            CAPTURE(shown);
            const ToolRun run = Decode(args);
            CHECK(run.out == c.out);
            CHECK(run.err == c.err);
            CHECK(run.exitCode == (c.err.empty() ? 0 : 1));
        }
    }
}

TEST_CASE("many files decoded on several threads come out in input order") {
    const ScratchDir dir;
    const std::string keySets[] = {"1", "22", "333", "4", "55", "666", "7", "88"};
    std::vector<std::string> args = {"--format", "csv", "-j", "4"};
    std::string expectedKeys;
    // The pauses are 100, 850, 400, 1150, 700, 250, 1000 and 550 ms: 5 and 8 have no common
    // factor, so (i * 5) % 8 takes each value from 0 to 7 once.
    for (std::size_t i = 0; i < std::size(keySets); ++i) {
        // Different lengths so that the files finish out of order.
        args.push_back(Generate(dir, "f" + std::to_string(i) + ".wav", keySets[i],
                                {"--pause", std::to_string(100 + 150 * ((i * 5) % 8))}));
        expectedKeys += keySets[i];
    }
    const ToolRun run = Decode(args);
    REQUIRE(run.exitCode == 0);
    const std::vector<CsvRow> rows = ParseCsv(run.out);
    std::string keys;
    std::size_t lastFile = 0;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        // File rows have an empty key and add nothing, so `keys` becomes the presses of all files
        // in the order printed.
        keys += rows[r][kKeyColumn];
        // Reads the number out of a name such as f3.wav: the last f in the path is the one before
        // the digits, and stoul stops at the dot.
        const std::size_t file = std::stoul(rows[r][0].substr(rows[r][0].rfind('f') + 1));
        // The same file may come again, for its further presses and its file row, but an earlier
        // one may not, so rows of different files cannot mix.
        CHECK(file >= lastFile);
        lastFile = file;
    }
    CHECK(keys == expectedKeys);
}

TEST_CASE("one long input decoded with several jobs gives what one job gives") {
    // 25 s: three 10 s blocks of a file, each long enough for the recogniser to share its
    // conversion and windows out (--literal) and for the verified detector to overlap its
    // stages; standard input in 1 s blocks, as a fast live stream would come.
    const ScratchDir dir;
    std::string keys;
    while (keys.size() < 125) keys += "0123456789*#ABCD";
    // Whole sets of 16 overshoot to 128 keys; 125 of them last 0.1 + 125 * 0.2 = 25.1 s.
    keys.resize(125);
    const std::string path = Generate(dir, "long.wav", keys, {"--snr", "20"});
    const std::string raw = RawBytes(ReadPcm(path).samples);
    struct Case {
        std::vector<std::string> options;
        bool fromStdin;
    };
    const Case cases[] = {
        {{}, false},
        {{"--quality", "4"}, false},
        {{"--literal", "--quality", "1"}, false},
        {{"--literal", "--quality", "4"}, false},
        {{"--rate", "8000", "--block", "8000"}, true},
        {{"--literal", "--rate", "8000", "--block", "8000"}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        // -j has to stay last here, because `run` appends the number of jobs and then the input.
        args.insert(args.end(), {"--format", "csv", "-j"});
        std::string shown = c.fromStdin ? "stdin" : "file";
        for (const std::string& option : c.options) shown += " " + option;
        CAPTURE(shown);
        const auto run = [&](const char* jobs) {
            std::vector<std::string> withJobs = args;
            withJobs.push_back(jobs);
            withJobs.push_back(c.fromStdin ? "-" : path);
            return Decode(withJobs, c.fromStdin ? raw : "");
        };
        const ToolRun one = run("1");
        const ToolRun four = run("4");
        REQUIRE(one.exitCode == 0);
        // Ties the reference run to the generated keys; otherwise two runs that lost the same
        // presses would still agree.
        CHECK(RecordRows(ParseCsv(one.out), "press").size() == keys.size());
        CHECK(four.exitCode == 0);
        // The bytes must be equal, so times, levels and confidence may not depend on the number of
        // jobs, not even in the last printed digit.
        CHECK(four.out == one.out);
    }
}

}  // namespace
}  // namespace cli_test

// Files with more channels than the recogniser takes: a mono mix, or one channel picked; and the
// channel every press is printed with.
#include <doctest.h>

#include <map>
#include <sstream>

#include "audio_fixture.h"
#include "csv_reader.h"
#include "json_reader.h"
#include "tool_steps.h"

namespace cli_test {
namespace {

TEST_CASE("--channel decodes one channel alone and the default mixes a many-channel file") {
    const ScratchDir dir;
    // Channel 1 is silent, channel 2 carries "12" and channel 3 carries "34" at the same times.
    const Pcm keys12 = ReadPcm(Generate(dir, "12.wav", "12"));
    const Pcm keys34 = ReadPcm(Generate(dir, "34.wav", "34"));
    const std::vector<std::int16_t> silence(keys12.samples.size(), 0);
    const std::string path = dir.File("three.wav");
    WriteChannels(path, keys12.rate, {silence, keys12.samples, keys34.samples});

    struct Case {
        std::vector<std::string> options;
        std::string keys;
    };
    const Case cases[] = {
        {{"--channel", "1"}, "\n"},
        {{"--channel", "2"}, "12\n"},
        {{"--channel", "3"}, "34\n"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.options[1]);
        std::vector<std::string> args = c.options;
        args.push_back(path);
        const ToolRun run = Decode(args);
        CHECK(run.exitCode == 0);
        CHECK(run.out == c.keys);
    }

    const std::string same = Generate(dir, "same.wav", "7#", {"--channels", "4"});
    CHECK(Decode({same}).out == "7#\n");

    const ToolRun missing = Decode({"--channel", "4", path});
    CHECK(missing.exitCode == 1);
    CHECK(missing.err.find(path) != std::string::npos);
    CHECK(missing.err.find("has no channel 4") != std::string::npos);
}

// The channels each press names, in every format: the --events line's ending, csv's last two
// columns, json's fields, each written as the text form's (json's list joined by '+').
struct PrintedChannels {
    std::string tag;  // after "KEY START END", with its space; empty for none
    std::string csv;  // "channel,channels"
    std::string json;
};

// 66 s of keys, long enough to be cut into pieces with -j 4.
std::string LongKeys() {
    std::string keys;
    while (keys.size() < 330) keys += "0123456789*#ABCD";
    return keys.substr(0, 330);
}

using Tally = std::map<std::string, std::size_t>;  // how many presses showed each form

// "'ch2' 330 times", to compare and to show.
std::string Shown(const Tally& tally) {
    std::string shown;
    for (const auto& [form, count] : tally) shown += "'" + form + "' " + std::to_string(count) + " times; ";
    return shown;
}

void CheckChannelsWith(const std::vector<std::string>& args, const std::string& keys,
                       const PrintedChannels& want) {
    const auto with = [&](std::vector<std::string> options) {
        options.insert(options.end(), args.begin(), args.end());
        return Decode(options);
    };
    const ToolRun text = with({"--events"});
    REQUIRE(text.exitCode == 0);
    std::istringstream lines(text.out);
    std::string sent;
    Tally tags;
    for (std::string line; std::getline(lines, line) && sent.size() < keys.size();) {
        sent += line[0];
        // "K 0.101 0.200": the tag follows the end time's three decimals.
        ++tags[line.substr(line.find('.', line.find('.') + 1) + 4)];
    }
    CHECK(sent == keys);
    CHECK(Shown(tags) == Shown({{want.tag, keys.size()}}));

    const ToolRun csv = with({"--format", "csv"});
    REQUIRE(csv.exitCode == 0);
    const std::vector<CsvRow> rows = RecordRows(ParseCsv(csv.out), "press");
    REQUIRE(rows.size() == keys.size());
    Tally columns;
    for (const CsvRow& row : rows) {
        REQUIRE(row.size() == kCsvColumns);
        ++columns[row[kChannelColumn] + "," + row[kChannelsColumn]];
    }
    CHECK(Shown(columns) == Shown({{want.csv, keys.size()}}));

    const ToolRun json = with({"--format", "json"});
    REQUIRE(json.exitCode == 0);
    const JsonValue file = ParseJson(json.out)["files"].items.at(0);
    CHECK(file["keys"].text == keys);
    Tally fields;
    for (const JsonValue& event : file["events"].items) {
        std::string shown = std::to_string(static_cast<int>(event["channel"].number)) + ",";
        for (const JsonValue& channel : event["channels"].items) {
            shown += (shown.back() == ',' ? "" : "+") + std::to_string(static_cast<int>(channel.number));
        }
        ++fields[shown];
    }
    CHECK(Shown(fields) == Shown({{want.json, keys.size()}}));
}

// In order, and cut into pieces decoded side by side.
void CheckChannels(const std::vector<std::string>& args, const std::string& keys,
                   const PrintedChannels& want) {
    for (const char* jobs : {"1", "4"}) {
        CAPTURE(jobs);
        std::vector<std::string> withJobs = {"-j", jobs};
        withJobs.insert(withJobs.end(), args.begin(), args.end());
        CheckChannelsWith(withJobs, keys, want);
    }
}

TEST_CASE("--channel N names channel N in csv and json, and text shows no channel for one heard alone") {
    const ScratchDir dir;
    const std::string sent = LongKeys();
    const Pcm keys = ReadPcm(Generate(dir, "keys.wav", sent));
    const std::vector<std::int16_t> silence(keys.samples.size(), 0);
    const std::string stereo = dir.File("right.wav");
    WriteChannels(stereo, keys.rate, {silence, keys.samples});
    const std::string three = dir.File("three.wav");
    WriteChannels(three, keys.rate, {silence, silence, keys.samples});

    CheckChannels({"--channel", "2", stereo}, sent, {"", "2,2", "2,2"});
    CheckChannels({"--channel", "3", three}, sent, {"", "3,3", "3,3"});
    // Mixed: one signal, channel 1.
    CheckChannels({three}, sent, {"", "1,1", "1,1"});
    CheckChannels({"--mix", stereo}, sent, {"", "1,1", "1,1"});
    // The component hears stereo as it is, with no channel of its own.
    const std::string both = Generate(dir, "both.wav", sent, {"--rate", "16000", "--channels", "2"});
    CheckChannels({"--literal", both}, sent, {"", "1,1", "1,1"});
}

// These need the detector that hears each channel of a stereo input on its own.
TEST_CASE("a stereo file's presses name the channel they were heard on, the loudest first") {
    const ScratchDir dir;
    const std::string sent = LongKeys();
    const Pcm keys = ReadPcm(Generate(dir, "keys.wav", sent));
    const std::vector<std::int16_t> silence(keys.samples.size(), 0);
    std::vector<std::int16_t> quieter = keys.samples;
    for (std::int16_t& sample : quieter) sample = static_cast<std::int16_t>(sample / 2);  // 6 dB down

    struct Case {
        const char* name;
        std::vector<std::vector<std::int16_t>> channels;
        PrintedChannels want;
    };
    const Case cases[] = {
        {"right.wav", {silence, keys.samples}, {" ch2", "2,2", "2,2"}},
        {"left.wav", {keys.samples, silence}, {" ch1", "1,1", "1,1"}},
        {"both-left-louder.wav", {keys.samples, quieter}, {" ch1+2", "1,1+2", "1,1+2"}},
        {"both-right-louder.wav", {quieter, keys.samples}, {" ch2+1", "2,1+2", "2,1+2"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const std::string path = dir.File(c.name);
        WriteChannels(path, keys.rate, c.channels);
        CheckChannels({path}, sent, c.want);
    }
}

}  // namespace
}  // namespace cli_test

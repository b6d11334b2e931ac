// dtmf2 redact: no key survives, everything else does, bit for bit, and no failure leaves a
// half-written file behind.
#include <doctest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "dtmf/math_constants.h"
#include "audio_fixture.h"
#include "csv_reader.h"
#include "json_reader.h"
#include "tool_steps.h"

namespace cli_test {
namespace {

using namespace std::chrono_literals;

// The status when a file could not be processed. A command line that is refused gives 2 instead,
// as the --verify and --dry-run cases below check.
constexpr int kExitFileFailed = 1;
using dtmf::kPi;
// What redact may remove on each side of a press when no --margin is given. The span checks below
// depend on it, so it has to follow the tool's default.
constexpr double kMarginSeconds = 0.03;
// How far the detector may place a press's ends from the truth; beyond the margin this much more
// may be lost, and the margin must exceed it for nothing of the press to stay.
constexpr double kTimingSlack = 0.010;
// Report times are rounded to the millisecond.
constexpr double kReportRounding = 0.0011;
// How far the live filter's output lags its input; at 8000 Hz this is 4240 samples.
constexpr double kDelaySeconds = 0.53;
// An upper limit for a slow machine, not a pause: the wait ends as soon as the expected bytes are
// there.
constexpr auto kLiveWait = 20s;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct Audio {
    SF_INFO info{};
    std::vector<double> samples;  // interleaved; every integer and float format reads back exactly
};

// libsndfile scales integer samples to -1..1 when it reads them as doubles, so levels taken from
// this audio are fractions of full scale whatever the file's encoding.
Audio ReadAudio(const std::string& path) {
    Audio audio;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &audio.info);
    REQUIRE_MESSAGE(file != nullptr, "cannot read " << path);
    // The buffer needs room for frames times channels, while sf_readf_double below is given its
    // count in frames.
    audio.samples.resize(static_cast<std::size_t>(audio.info.frames * audio.info.channels));
    sf_readf_double(file, audio.samples.data(), audio.info.frames);
    sf_close(file);
    return audio;
}

// What the tool reported. It has the same members as Truth but is a type of its own, so the
// reported and the expected list cannot be exchanged in a call unnoticed.
struct Span {
    double start;
    double end;
};

struct Truth {
    double start;
    double end;
};

// Where `dtmf2 generate` puts its keys: a pause, then each key followed by a pause.
std::vector<Truth> TruthOf(std::size_t keys, double toneSeconds, double pauseSeconds) {
    std::vector<Truth> truth;
    for (std::size_t i = 0; i < keys; ++i) {
        // With 0.1 s tones and pauses, key 0 lies at 0.1 to 0.2 s and key 1 at 0.3 to 0.4 s.
        const double start = pauseSeconds + static_cast<double>(i) * (toneSeconds + pauseSeconds);
        truth.push_back({start, start + toneSeconds});
    }
    return truth;
}

// Takes one entry of the report's files array, not the whole report. The times are in seconds,
// already rounded to the millisecond.
std::vector<Span> SpansOf(const JsonValue& file) {
    std::vector<Span> spans;
    for (const JsonValue& span : file["spans"].items)
        spans.push_back({span["start"].number, span["end"].number});
    return spans;
}

ToolRun Redact(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> full = {"redact"};
    full.insert(full.end(), args.begin(), args.end());
    return RunTool(full, input);
}

// Redacts one file with the JSON report and returns its spans.
std::vector<Span> RedactToSpans(const std::string& in, const std::string& out,
                                const std::vector<std::string>& extra = {}) {
    // The options in extra follow the fixed ones. A caller must not put another --format there,
    // because the output is parsed as JSON below.
    std::vector<std::string> args = {in, "-o", out, "--format", "json"};
    args.insert(args.end(), extra.begin(), extra.end());
    const ToolRun run = Redact(args);
    INFO("redact stderr: " << run.err);
    REQUIRE(run.exitCode == 0);
    const JsonValue report = ParseJson(run.out);
    // One input gives one entry, and this check also guards the index 0 below.
    REQUIRE(report["files"].items.size() == 1);
    return SpansOf(report["files"].items[0]);
}

// Every true press lies inside a span, and no span reaches more than the margin (and the
// detector's timing error) beyond the presses it covers.
void CheckSpansCoverTruth(const std::vector<Span>& spans, const std::vector<Truth>& truth) {
    for (const Truth& press : truth) {
        CAPTURE(press.start);
        // One span has to hold the press from end to end; two spans that cover it only together do
        // not count.
        const bool covered = std::any_of(spans.begin(), spans.end(), [&](const Span& s) {
            return s.start <= press.start + kReportRounding && s.end >= press.end - kReportRounding;
        });
        CHECK(covered);
    }
    for (const Span& span : spans) {
        CAPTURE(span.start);
        // A span may cover several presses: with 40 ms pauses, the 30 ms margins of two neighbours
        // overlap and their spans can join.
        std::vector<Truth> inside;
        for (const Truth& press : truth) {
            // Strict comparisons, so a press that merely touches the span's edge is not counted as
            // inside.
            if (press.end > span.start && press.start < span.end) inside.push_back(press);
        }
        // A span that covers no press removed audio that was not a key. The check also has to come
        // before front() and back(), which need a press to look at.
        REQUIRE(!inside.empty());
        // For a press from 0.1 to 0.2 s, the span may start no earlier than 0.06 s and end no
        // later than 0.24 s. Truth is in time order, so front and back are the first and the last
        // press covered.
        CHECK(span.start >= inside.front().start - kMarginSeconds - kTimingSlack);
        CHECK(span.end <= inside.back().end + kMarginSeconds + kTimingSlack);
    }
}

// Samples that differ lie inside a span; inside the spans every channel holds the fill, here
// silence. Returns how many frames differ.
std::size_t CheckOnlySpansChanged(const Audio& in, const Audio& out, const std::vector<Span>& spans) {
    // These three end the test when they fail, because the loop below indexes both sample lists
    // with the frame and channel counts of the input.
    REQUIRE(out.info.frames == in.info.frames);
    REQUIRE(out.info.channels == in.info.channels);
    REQUIRE(out.info.samplerate == in.info.samplerate);
    CHECK(out.info.format == in.info.format);
    const auto channels = static_cast<std::size_t>(in.info.channels);
    const double rate = in.info.samplerate;
    std::size_t changed = 0;
    for (std::size_t f = 0; f < static_cast<std::size_t>(in.info.frames); ++f) {
        const double t = static_cast<double>(f) / rate;
        // The span is widened here and narrowed for deep, so frames within 1.1 ms of an edge are
        // not judged. For a span of 0.070 to 0.230 s, changes are allowed from 0.0689 to 0.2311 s
        // and silence is required from 0.0711 to 0.2289 s.
        const bool within = std::any_of(spans.begin(), spans.end(), [&](const Span& s) {
            return t >= s.start - kReportRounding && t < s.end + kReportRounding;
        });
        const bool deep = std::any_of(spans.begin(), spans.end(), [&](const Span& s) {
            return t >= s.start + kReportRounding && t < s.end - kReportRounding;
        });
        bool differs = false;
        bool silent = true;
        // One differing channel marks the frame as changed, but silence is asked of all channels.
        // The helper therefore fits only runs with the silent fill whose spans take in each
        // channel.
        for (std::size_t c = 0; c < channels; ++c) {
            differs = differs || in.samples[f * channels + c] != out.samples[f * channels + c];
            silent = silent && out.samples[f * channels + c] == 0.0;
        }
        // A frame inside a span that was silent before does not count, so the result can be
        // smaller than the length of the spans.
        changed += differs ? 1 : 0;
        if (differs && !within) FAIL_CHECK("frame " << f << " changed outside every span");
        if (deep && !silent) FAIL_CHECK("frame " << f << " inside a span is not silent");
    }
    return changed;
}

// Inside single quotes the shell leaves spaces and dollar signs alone. The text must not hold a
// single quote itself, as that would end the quoting early.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    // The iterator gives entries in no fixed order, hence the sort. Names that begin with a dot
    // are listed too, so a temporary left behind shows up in comparisons.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs a shell command line, for what the tool runner cannot set up (a file-size limit,
// another user, another program); its output is collected through files in `dir`.
ToolRun RunShell(const ScratchDir& dir, const std::string& command) {
    // Both files exist while the command runs, so a command that lists this folder sees them. They
    // are removed before the return, and later looks at the folder do not find them.
    const std::string out = dir.File("shell.out");
    const std::string err = dir.File("shell.err");
    // The parentheses make the redirections apply to the command line as a whole, while a
    // redirection inside it, such as >/dev/full, still wins for its own command.
    const int status = std::system(("(" + command + ") >" + Quoted(out) + " 2>" + Quoted(err)).c_str());
    ToolRun run;
    // A shell ended by a signal has no exit status and gives -1, which no expected status matches.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream outFile(out);
    std::ifstream errFile(err);
    run.out.assign(std::istreambuf_iterator<char>(outFile), {});
    run.err.assign(std::istreambuf_iterator<char>(errFile), {});
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

std::string CommandLine(const std::string& program, const std::vector<std::string>& args) {
    std::string command = Quoted(program);
    // Each argument is quoted on its own, so that a path with spaces stays one word.
    for (const std::string& arg : args) command += " " + Quoted(arg);
    return command;
}

// Presses spandsp's receiver reports in a file; -1 when it is not built.
int PeerPresses(const ScratchDir& dir, const std::string& path) {
    const std::string peer = DTMF_PEER_PATH;
    // Callers compare the result with <= 0, which passes both when no press is found and when
    // there is no receiver to ask.
    if (peer.empty()) return -1;
    const ToolRun run = RunShell(dir, CommandLine(peer, {path}));
    REQUIRE(run.exitCode == 0);
    return static_cast<int>(ParseJson(run.out)["files"].items.at(0)["events"].items.size());
}

// The result keeps its final line break, so a recording without keys gives a lone line break, not
// an empty string.
std::string DecodeKeys(const std::vector<std::string>& args) {
    const ToolRun run = Decode(args);
    INFO("decode stderr: " << run.err);
    // A failed decode is recorded but the output is still returned, so the caller's comparison is
    // reported as well.
    CHECK(run.exitCode == 0);
    return run.out;
}

TEST_CASE("after redaction no detector finds a key, and only the spans changed") {
    struct Case {
        std::string name;
        std::vector<std::string> generate;
        // These two repeat in seconds what --tone and --pause say in milliseconds. A case that
        // passes those options must set both members, or TruthOf expects the presses in the wrong
        // places.
        double tone = kToneSeconds;
        double pause = kPauseSeconds;
    };
    const Case cases[] = {
        {"plain 8000 Hz", {}},
        {"loud", {"--level", "-3"}},
        {"quiet", {"--level", "-20"}},
        {"twist +4", {"--twist", "4"}},
        {"twist -8", {"--twist", "-8"}},
        {"offset +1.5 %", {"--offset", "1.5"}},
        {"offset -1.5 %", {"--offset", "-1.5"}},
        {"-35 dBFS", {"--level", "-35"}},
        {"40 ms tones and pauses", {"--tone", "40", "--pause", "40"}, 0.04, 0.04},
        {"6000 Hz, 40 ms tones", {"--rate", "6000", "--tone", "40", "--pause", "40"}, 0.04, 0.04},
        {"96000 Hz stereo", {"--rate", "96000", "--channels", "2"}},
        {"noise 15 dB", {"--snr", "15"}},
        {"16000 Hz stereo", {"--rate", "16000", "--channels", "2"}},
        {"44100 Hz stereo in noise", {"--rate", "44100", "--channels", "2", "--snr", "20"}},
        {"48000 Hz, 24-bit", {"--rate", "48000", "--encoding", "pcm24"}},
        {"11025 Hz, float", {"--rate", "11025", "--encoding", "float"}},
    };
    const std::string keys = "0123456789*#ABCD";
    const ScratchDir dir;
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const std::string in = Generate(dir, "in.wav", keys, c.generate);
        const std::string out = dir.File("out.wav");
        // Something to remove: the recording holds its keys before redaction.
        REQUIRE(DecodeKeys({in}) == keys + "\n");
        // The fill is left at its default, which must be silence for CheckOnlySpansChanged.
        const std::vector<Span> spans = RedactToSpans(in, out);
        CHECK(DecodeKeys({out}) == "\n");
        // The second reading uses --literal and quality 4, so that an empty result does not rest
        // on decode's default settings alone.
        CHECK(DecodeKeys({"--literal", "--quality", "4", out}) == "\n");
        CHECK(PeerPresses(dir, out) <= 0);
        CheckSpansCoverTruth(spans, TruthOf(keys.size(), c.tone, c.pause));
        // The count above zero shows that the comparison saw real changes; two equal files would
        // pass the rest of that helper if they were silent in the spans.
        CHECK(CheckOnlySpansChanged(ReadAudio(in), ReadAudio(out), spans) > 0);
    }
}

TEST_CASE("a key held for seconds is removed whole, however long it lasts") {
    const ScratchDir dir;
    // The one press lies at 0.3 to 2.8 s, so with margin and slack its span may reach from 0.26 to
    // 2.84 s.
    const std::string in = Generate(dir, "held.wav", "5", {"--tone", "2500", "--pause", "300"});
    const std::string out = dir.File("out.wav");
    const std::vector<Span> spans = RedactToSpans(in, out);
    REQUIRE(spans.size() == 1);
    CheckSpansCoverTruth(spans, TruthOf(1, 2.5, 0.3));
    CHECK(DecodeKeys({out}) == "\n");
    CheckOnlySpansChanged(ReadAudio(in), ReadAudio(out), spans);
}

TEST_CASE("every file type keeps its type, format and length; lossless ones keep every other sample") {
    struct Case {
        std::string name;
        std::vector<std::string> generate;
        // Says whether samples can be compared one by one. Ogg is encoded anew with loss, so
        // samples far from a span may change a little, and only format and length are compared for
        // it.
        bool lossless;
    };
    const Case cases[] = {
        {"a.wav", {"--encoding", "pcm8"}, true}, {"b.wav", {"--encoding", "pcm32"}, true},
        {"c.flac", {"--rate", "16000"}, true},   {"d.aiff", {"--channels", "3"}, true},
        {"e.wav", {"--channels", "6"}, true},    {"f.ogg", {"--rate", "16000"}, false},
    };
    const ScratchDir dir;
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const std::string in = Generate(dir, c.name, "147", c.generate);
        const std::string out = dir.File("redacted-" + c.name);
        const std::vector<Span> spans = RedactToSpans(in, out);
        // The pauses are 100 ms and two margins take 60 ms of each, so the three spans stay apart.
        CHECK(spans.size() == 3);
        CHECK(DecodeKeys({out}) == "\n");
        const Audio before = ReadAudio(in);
        const Audio after = ReadAudio(out);
        CHECK(after.info.format == before.info.format);
        CHECK(after.info.channels == before.info.channels);
        CHECK(after.info.samplerate == before.info.samplerate);
        CHECK(after.info.frames == before.info.frames);
        if (c.lossless) CheckOnlySpansChanged(before, after, spans);
    }
}

// The range is half open, from included and to not. It must hold at least one sample, as the sum
// is divided by its length.
double Rms(const std::vector<double>& samples, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += samples[i] * samples[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST_CASE("the fills: silence, noise at the level around the span, a 1 kHz marker") {
    const ScratchDir dir;
    // Loud noise around the presses, so that the comfort noise has a level to follow.
    const std::string in = Generate(dir, "in.wav", "8", {"--snr", "10", "--pause", "400"});
    const Audio source = ReadAudio(in);
    const double rate = source.info.samplerate;
    // Turns seconds into a sample index, rounding down. A sample index equals a frame index here
    // because the recording is mono.
    const auto at = [&](double seconds) { return static_cast<std::size_t>(seconds * rate); };
    // The recording opens with a 400 ms pause, so the stretch from 0.05 to 0.3 s holds noise
    // without any of the press or its margin.
    const double before = Rms(source.samples, at(0.05), at(0.3));

    // The level of the fill must lie between low and high. Factors of 0.79 and 1.26 are about -2
    // and +2 dB; a sine with a peak of 0.1 has an RMS of 0.0707, and 2 % either way gives 0.0693
    // to 0.0721.
    struct Case {
        std::string fill;
        double low;
        double high;
        // Used as a factor on the count expected of a 1 kHz tone, so 0 asks for no sign changes
        // and 1 for the tone's full count.
        int crossings;  // sign changes inside the span; -1: not checked
    };
    // Noise within 2 dB of the audio before the span; the marker's peak is 0.1 of full scale.
    const Case cases[] = {
        {"silence", 0.0, 0.0, 0},
        {"noise", before * 0.79, before * 1.26, -1},
        {"tone", 0.1 / std::sqrt(2.0) * 0.98, 0.1 / std::sqrt(2.0) * 1.02, 1},
    };
    for (const Case& c : cases) {
        CAPTURE(c.fill);
        const std::string out = dir.File(c.fill + ".wav");
        const std::vector<Span> spans = RedactToSpans(in, out, {"--fill", c.fill});
        REQUIRE(spans.size() == 1);
        const Audio redacted = ReadAudio(out);
        // Stays 2 ms inside the span at both ends, since the reported times are rounded and
        // samples just outside would spoil the level.
        const std::size_t from = at(spans[0].start + 0.002);
        const std::size_t to = at(spans[0].end - 0.002);
        const double level = Rms(redacted.samples, from, to);
        CHECK(level >= c.low);
        CHECK(level <= c.high);
        if (c.crossings >= 0) {
            int crossings = 0;
            for (std::size_t i = from + 1; i < to; ++i) {
                // Zero counts as positive, so pure silence gives no crossing at all.
                crossings += (redacted.samples[i] >= 0.0) != (redacted.samples[i - 1] >= 0.0) ? 1 : 0;
            }
            // A 1 kHz tone changes sign 2000 times a second.
            const double expected = 2000.0 * static_cast<double>(to - from) / rate * c.crossings;
            // A stretch of 0.156 s expects 312 crossings. The tolerance of 2 allows for where in
            // its cycle the tone is cut at the two ends.
            CHECK(std::abs(crossings - expected) <= 2.0);
        }
        CHECK(DecodeKeys({out}) == "\n");
    }
}

TEST_CASE("the report gives the spans in each format, and the keys only when asked") {
    const ScratchDir dir;
    const std::string a = Generate(dir, "a.wav", "12");
    const std::string b = Generate(dir, "b.wav", "3");
    const std::string silent = dir.File("silent.wav");
    // One second without a key, for the line that reports no spans.
    WriteChannels(silent, 8000, {std::vector<std::int16_t>(8000, 0)});

    const ToolRun text = Redact({"--suffix", ".red", "-j", "2", a, b, silent});
    CHECK(text.exitCode == 0);
    std::istringstream lines(text.out);
    std::string line;
    std::vector<std::string> got;
    while (std::getline(lines, line)) got.push_back(line);
    // One line for each span and one total for each file: 2 + 1 for a, 1 + 1 for b and 0 + 1 for
    // the silent file. The fixed indexes below also need the order of the inputs to be kept with
    // two jobs.
    REQUIRE(got.size() == 6);
    CHECK(got[0].rfind(a + ": ", 0) == 0);
    CHECK(got[2].rfind(a + ": 2 spans removed (", 0) == 0);
    // The 0.500 s is an opening pause of 0.1 s and two keys of 0.2 s, each with its pause.
    const std::string aEnd = " s of 0.500 s) -> " + dir.File("a.red.wav");
    // Without the min, a line shorter than aEnd would make the subtraction wrap around and substr
    // throw; with it, the comparison simply fails.
    CHECK(got[2].substr(got[2].size() - std::min(got[2].size(), aEnd.size())) == aEnd);
    CHECK(got[4].rfind(b + ": 1 span removed", 0) == 0);
    CHECK(got[5] == silent + ": 0 spans removed (0.000 s of 1.000 s) -> " + dir.File("silent.red.wav"));
    // A shown key stands at the end of its span's line, so this looks for the key 1 where
    // --show-keys would print it.
    CHECK(!Contains(text.out, " 1\n"));
    CHECK(std::filesystem::exists(dir.File("b.red.wav")));

    const ToolRun keyed = Redact({"--show-keys", "-o", dir.File("k.wav"), a});
    CHECK(Contains(keyed.out, " 1\n"));
    CHECK(Contains(keyed.out, " 2\n"));

    const ToolRun csv = Redact({"--format", "csv", "--suffix", "-r", a, b});
    const std::vector<CsvRow> rows = ParseCsv(csv.out);
    // The header, two presses of a and one of b.
    REQUIRE(rows.size() == 4);
    CHECK(rows[0] == CsvRow{"file", "output", "start", "end", "channels"});
    CHECK(rows[1][4] == "1");
    CHECK(rows[3][0] == b);
    CHECK(rows[3][1] == dir.File("b-r.wav"));
    const ToolRun csvKeys = Redact({"--format", "csv", "--show-keys", "--suffix", "-r", a});
    // Row 2 is the second press of a. Its times must equal those of the run without keys, so
    // asking for the keys adds a column and moves nothing.
    CHECK(ParseCsv(csvKeys.out)[2] ==
          CsvRow{a, dir.File("a-r.wav"), ParseCsv(csv.out)[2][2], ParseCsv(csv.out)[2][3], "1", "2"});

    // This overwrites b with its redacted form, so a run that needs b's key has to come before it.
    const ToolRun json = Redact({"--format", "json", "--show-keys", "--in-place", b});
    const JsonValue file = ParseJson(json.out)["files"].items.at(0);
    CHECK(file["file"].text == b);
    CHECK(file["output"].text == b);
    CHECK(file["seconds"].number == doctest::Approx(0.3));
    REQUIRE(file["spans"].items.size() == 1);
    CHECK(file["spans"].items[0]["keys"].text == "3");
    // Each figure is rounded to the millisecond on its own.
    CHECK(std::fabs(file["removed"].number - (file["spans"].items[0]["end"].number -
                                              file["spans"].items[0]["start"].number)) < 0.0015);
    CHECK(!ParseJson(Redact({"--format", "json", "-o", dir.File("j.wav"), a}).out)["files"]
               .items[0]["spans"]
               .items[0]
               .Has("keys"));
}

TEST_CASE("redaction removes the keys decode drops as doubtful, and its options move where it stops") {
    struct Case {
        const char* what;
        std::vector<std::string> generate;
    };
    const Case cases[] = {
        {"12 dB twist", {"--twist", "12"}},
        {"25 ms tones", {"--tone", "25", "--pause", "60"}},
    };
    const std::string keys = "0123456789";
    const ScratchDir dir;
    for (const Case& c : cases) {
        CAPTURE(c.what);
        const std::string in = Generate(dir, "in.wav", keys, c.generate);
        const std::string out = dir.File("out.wav");
        // Decode's default drops these presses; a looser reading still finds them.
        REQUIRE(DecodeKeys({in}) == "\n");
        // This looser reading is used again after the redaction. As it gives all ten keys here, an
        // empty result there means that the keys are gone, not that the reading is too strict.
        REQUIRE(DecodeKeys({"--max-twist", "20", "--min-duration", "10", in}) == keys + "\n");
        REQUIRE(Redact({in, "-o", out}).exitCode == 0);
        CHECK(DecodeKeys({"--max-twist", "20", "--min-duration", "10", out}) == "\n");
        CHECK(DecodeKeys({"--literal", "--quality", "4", out}) == "\n");
        CHECK(PeerPresses(dir, out) <= 0);
    }
    const std::string twisted = Generate(dir, "twisted.wav", keys, {"--twist", "12"});
    // With the limit at 8 dB, redaction passes over presses with a twist of 12 dB, and the looser
    // decode below still reads all ten from the copy.
    REQUIRE(Redact({twisted, "-o", dir.File("kept.wav"), "--max-twist", "8"}).exitCode == 0);
    CHECK(DecodeKeys({"--max-twist", "20", dir.File("kept.wav")}) == keys + "\n");
}

TEST_CASE("keys off nominal that the recogniser still reads, and 20 ms tones, leave no key to any reading") {
    struct Case {
        const char* what;
        std::vector<std::string> generate;
        std::vector<std::string> reader;  // a reading that finds keys before redaction
    };
    const std::vector<std::string> literal = {"--literal", "--quality", "4"};
    const std::vector<std::string> loose = {"--min-duration", "10"};
    const Case cases[] = {
        {"2 % high", {"--offset", "2"}, literal},
        {"2.5 % high", {"--offset", "2.5"}, literal},
        {"2.2 % low", {"--offset", "-2.2"}, literal},
        {"2.5 % low", {"--offset", "-2.5"}, literal},
        {"20 ms tones", {"--tone", "20", "--pause", "60"}, loose},
    };
    const ScratchDir dir;
    for (const Case& c : cases) {
        CAPTURE(c.what);
        const std::string in = Generate(dir, "in.wav", "0123456789ABCD*#", c.generate);
        std::vector<std::string> before = c.reader;
        before.push_back(in);
        // Asks for some key, not for the full string, since keys this far off nominal or this
        // short need not all be read.
        REQUIRE(DecodeKeys(before) != "\n");
        const std::string out = dir.File("out.wav");
        REQUIRE(Redact({in, "-o", out}).exitCode == 0);
        // One quality finding nothing says little about the others, so each is tried on the same
        // copy.
        for (const std::string quality : {"1", "2", "3", "4"}) {
            CAPTURE(quality);
            CHECK(DecodeKeys({"--literal", "--quality", quality, out}) == "\n");
        }
        CHECK(DecodeKeys({"--min-duration", "10", "--max-offset", "4", out}) == "\n");
        CHECK(PeerPresses(dir, out) <= 0);
    }
}

TEST_CASE("--verify keeps a copy only when no reading finds a key in it") {
    const ScratchDir dir;
    const std::string twisted = Generate(dir, "twisted.wav", "0123456789", {"--twist", "12"});
    const std::string good = dir.File("good.wav");
    const ToolRun kept = Redact({"--verify", twisted, "-o", good});
    CHECK(kept.exitCode == 0);
    CHECK(std::filesystem::exists(good));

    // A redaction weakened on purpose leaves the keys; the proof catches it and nothing is kept.
    const std::string weak = dir.File("weak.wav");
    // The keys have a twist of 12 dB, so a limit of 8 leaves them in the copy. The first one found
    // is the 0 that opens the string, which the message below names.
    const ToolRun caught = Redact({"--verify", "--max-twist", "8", twisted, "-o", weak});
    CHECK(caught.exitCode == kExitFileFailed);
    CHECK(Contains(caught.err, "verification failed: a 0 at "));
    CHECK(!std::filesystem::exists(weak));
    CHECK(dir.Entries() == std::vector<std::string>{"good.wav", "twisted.wav"});  // no temporary left

    // Taken before the in-place run, so that the recording can be compared byte for byte after the
    // failure.
    const std::string original = ReadBytes(twisted);
    const ToolRun inPlace = Redact({"--verify", "--max-twist", "8", "--in-place", twisted});
    CHECK(inPlace.exitCode == kExitFileFailed);
    CHECK(Contains(inPlace.err, "is kept as it was"));
    CHECK(ReadBytes(twisted) == original);

    const ToolRun live = Redact({"--verify", "--rate", "8000", "-", "-o", "-"}, "");
    // Status 2 shows that the combination is refused as a command line, not reported as a failed
    // file.
    CHECK(live.exitCode == 2);
    CHECK(Contains(live.err, "--verify"));
}

TEST_CASE("a stereo call keyed on one side: the keys go from that channel, the other party stays") {
    const ScratchDir dir;
    const Pcm keys = ReadPcm(Generate(dir, "keys.wav", "4711", {"--level", "-20"}));
    // The other party: two voiced-like partials, moving, at a talker's level.
    std::vector<std::int16_t> talk(keys.samples.size());
    // The first partial has the phase 180t + 40t², so its frequency rises by 80 Hz a second, from
    // 180 to 252 Hz over the 0.9 s of four keys. Both partials stay below 697 Hz, the lowest DTMF
    // tone, and their sum of at most 5000 fits 16 bits.
    for (std::size_t i = 0; i < talk.size(); ++i) {
        const double t = static_cast<double>(i) / keys.rate;
        talk[i] =
            static_cast<std::int16_t>(std::lround(3000.0 * std::sin(2.0 * kPi * (180.0 + 40.0 * t) * t) +
                                                  2000.0 * std::sin(2.0 * kPi * 540.0 * t)));
    }
    const std::string call = dir.File("call.wav");
    WriteChannels(call, keys.rate, {keys.samples, talk});
    struct Case {
        std::vector<std::string> extra;
        // Also selects the check at the end of the loop: with 1 the talk must be untouched, with 2
        // it must have changed.
        std::size_t channels;  // how many channels each span names
    };
    for (const Case& c : {Case{{}, 1}, Case{{"--all-channels"}, 2}}) {
        CAPTURE(c.channels);
        const std::string out = dir.File("out.wav");
        std::vector<std::string> args = {call, "-o", out, "--format", "json"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolRun run = Redact(args);
        REQUIRE(run.exitCode == 0);
        const JsonValue file = ParseJson(run.out)["files"].items.at(0);
        // The two presses of 1 in a row are separate spans, so four keys give four.
        REQUIRE(file["spans"].items.size() == 4);
        for (const JsonValue& span : file["spans"].items) {
            REQUIRE(span["channels"].items.size() == c.channels);
            // Channels are counted from 1, and the keyed one comes first in both cases.
            CHECK(span["channels"].items[0].number == 1.0);
        }
        CHECK(DecodeKeys({"--channel", "1", out}) == "\n");
        const Pcm after = ReadPcm(out);
        // In interleaved stereo the second channel of frame f is sample 2f + 1. Comparing it with
        // talk checks the other party against what was written, not against another reading of the
        // file.
        std::size_t talkChanged = 0;
        for (std::size_t f = 0; f < talk.size(); ++f)
            talkChanged += after.samples[2 * f + 1] != talk[f] ? 1 : 0;
        if (c.channels == 1) {
            CHECK(talkChanged == 0);
        } else {
            // With --all-channels the talk is removed wherever a key is, so some of its samples
            // must differ.
            CHECK(talkChanged > 0);
        }
    }
    const ToolRun text = Redact({call, "-o", dir.File("t.wav")});
    CHECK(Contains(text.out, " ch1\n"));
}

TEST_CASE("the live filter: as many samples out as in, a fixed delay, the same audio as a file") {
    const ScratchDir dir;
    for (const int channels : {1, 2}) {
        CAPTURE(channels);
        const std::string path = Generate(dir, "live.wav", "90#", {"--channels", std::to_string(channels)});
        const std::string redactedFile = dir.File("redacted.wav");
        // Makes the reference for the stream; the spans it returns are not needed.
        RedactToSpans(path, redactedFile);
        const Pcm input = ReadPcm(path);
        // An odd last byte is no sample, and an unfinished stereo frame still comes out.
        const std::string bytes = RawBytes(input.samples) +
                                  std::string(channels == 2 ? "\x01\x02\x03" : "\x01", channels == 2 ? 3 : 1);
        const ToolRun run = Redact(
            {"--rate", "8000", "--channels", std::to_string(channels), "--format", "csv", "-", "-o", "-"},
            bytes);
        CHECK(run.exitCode == 0);
        const std::string expected = RawBytes(ReadPcm(redactedFile).samples);
        // Both inputs lose one byte. Mono has one odd byte at its end; stereo has three, of which
        // two make a whole sample that is written and the third is half a sample.
        REQUIRE(run.out.size() == bytes.size() - 1);
        // Only the length of the redacted file is compared, because the stereo stream has one more
        // sample after it.
        CHECK(run.out.substr(0, expected.size()) == expected);
        // The report shares standard error with the note of the half sample left out.
        const std::string note = "dtmf2: standard input: the last byte was half a sample and was left out\n";
        std::string report = run.err;
        const auto noted = report.find(note);
        // Must hold before the erase below, which would throw if the note had not been found.
        REQUIRE(noted != std::string::npos);
        // The header and one row for each of the keys 9, 0 and #.
        CHECK(ParseCsv(report.erase(noted, note.size())).size() == 4);
    }

    // Before the input ends, the output lags it by exactly the delay.
    const Pcm second = ReadPcm(Generate(dir, "second.wav", "1", {"--tone", "400", "--pause", "300"}));
    // No --rate or --channels is given, so the recording must match the defaults of 8000 Hz and
    // one channel.
    LiveTool tool({"redact", "-", "-o", "-"});
    tool.Write(RawBytes(second.samples));
    // The recording lasts 1 s, or 8000 samples. Less the 4240 held back, 3760 samples or 7520
    // bytes should come out while the input stays open.
    const auto expectedBytes = static_cast<std::size_t>((second.samples.size() - 8000 * kDelaySeconds) * 2);
    std::string soFar;
    const auto deadline = std::chrono::steady_clock::now() + kLiveWait;
    while (soFar.size() < expectedBytes && std::chrono::steady_clock::now() < deadline) {
        // The text waited for is not expected in the audio, so the call runs until its time is up
        // and hands back what has arrived. The result is assigned, not appended, as it holds the
        // output from the start.
        soFar = tool.ReadUntil(std::string(1, '\x7f') + "never", 100ms);
    }
    // The loop stops as soon as enough bytes are there. This further wait gives surplus output
    // time to arrive, so the comparison below also catches a delay that is too short.
    soFar = tool.ReadUntil(std::string(1, '\x7f') + "never", 300ms);
    CHECK(soFar.size() == expectedBytes);
    const ToolRun run = tool.Finish();
    CHECK(run.exitCode == 0);
    // Once the input ends, the part held back follows, and the output is as long as the input:
    // 16000 bytes.
    CHECK(run.out.size() == second.samples.size() * 2);
    CHECK(Contains(run.err, "1 span removed"));

    // Ctrl-C ends the input: what is held still comes out.
    LiveTool interrupted({"redact", "-", "-o", "-"});
    interrupted.Write(RawBytes(second.samples));
    // The result is dropped; the call gives the tool half a second to take in the audio before it
    // is interrupted.
    interrupted.ReadUntil(std::string(1, '\x7f') + "never", 500ms);
    interrupted.Interrupt();
    const ToolRun ended = interrupted.Finish();
    CHECK(ended.exitCode == 0);
    CHECK(ended.out.size() == second.samples.size() * 2);
}

// Gives an empty string when the file cannot be opened, so a comparison with known contents fails
// rather than throws.
std::string Bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_CASE("a failure leaves the target untouched or absent, names the cause, and the other files go on") {
    // doctest runs the test case anew for each subcase, so each starts with a fresh folder and the
    // same three files.
    const ScratchDir dir;
    const std::string longKeys = "0123456789*#ABCD0123456789*#ABCD";
    const std::string good = Generate(dir, "good.wav", "7");
    const std::string big = Generate(dir, "big.wav", longKeys);
    const std::string bigBytes = Bytes(big);
    const std::string text = dir.File("notes.txt");
    std::ofstream(text) << "no audio here\n";

    SUBCASE("an unreadable input") {
        // The good file stands before and after the two that fail, so the run has to go on past
        // them. Both times it gives the same good.r.wav.
        const ToolRun run = Redact({"--suffix", ".r", good, text, dir.File("missing.wav"), good});
        CHECK(run.exitCode == kExitFileFailed);
        CHECK(Contains(run.err, "dtmf2: " + text + ": not a readable audio file"));
        CHECK(Contains(run.err, "dtmf2: " + dir.File("missing.wav") + ": No such file or directory"));
        // One line for each failed input and nothing more.
        CHECK(std::count(run.err.begin(), run.err.end(), '\n') == 2);
        // The whole folder is compared, which would also show a temporary or an empty output left
        // for the failed inputs.
        CHECK(FilesIn(dir.File("")) ==
              std::vector<std::string>{"big.wav", "good.r.wav", "good.wav", "notes.txt"});
    }
    SUBCASE("a rate decode refuses too") {
        const std::string slow = dir.File("slow.wav");
        WriteChannels(slow, 500, {std::vector<std::int16_t>(500, 0)});
        const ToolRun run = Redact({"-o", dir.File("out.wav"), slow});
        CHECK(run.exitCode == kExitFileFailed);
        CHECK(Contains(run.err, "dtmf2: " + slow + ": sample rate 500 Hz is outside 1000 to 768000 Hz"));
        CHECK(!std::filesystem::exists(dir.File("out.wav")));
    }
    SUBCASE("a report that cannot be written") {
        // Writes to /dev/full fail with "no space left". The redirection sits inside the command,
        // so it takes the place of the one RunShell adds around it.
        const ToolRun run =
            RunShell(dir, CommandLine(DTMF2_PATH, {"redact", good, "--suffix", ".r"}) + " >/dev/full");
        CHECK(run.exitCode == kExitFileFailed);
        CHECK(Contains(run.err, "dtmf2: standard output: write failed (No space left on device)"));
    }
    SUBCASE("an output folder that does not exist") {
        const std::string target = dir.File("nowhere/out.wav");
        const ToolRun run = Redact({"-o", target, good});
        CHECK(run.exitCode == kExitFileFailed);
        CHECK(Contains(run.err,
                       "dtmf2: " + good + ": cannot write " + target + " (No such file or directory)"));
    }
    SUBCASE("a full disk, in place and into a new file") {
        for (const bool inPlace : {true, false}) {
            CAPTURE(inPlace);
            std::vector<std::string> args = {"redact", good, big};
            const std::vector<std::string> target =
                inPlace ? std::vector<std::string>{"--in-place"} : std::vector<std::string>{"--suffix", ".r"};
            args.insert(args.end(), target.begin(), target.end());
            // The limit is 20 blocks of 512 or 1024 bytes, depending on the shell, so 10 or 20 KB.
            // The good file, at about 5 KB, fits; the big one, 6.5 s or about 104 KB, does not.
            // The limit set in the shell carries over to the tool started by exec.
            const ToolRun run = RunShell(dir, "ulimit -f 20 && exec " + CommandLine(DTMF2_PATH, args));
            CHECK(run.exitCode == kExitFileFailed);
            CHECK(Contains(run.err,
                           "dtmf2: " + big + ": cannot write " + (inPlace ? big : dir.File("big.r.wav"))));
            // Holds for both rounds: in place, the failed write must not have touched the
            // recording it was to replace.
            CHECK(Bytes(big) == bigBytes);
            CHECK(DecodeKeys({inPlace ? good : dir.File("good.r.wav")}) == "\n");
            const std::vector<std::string> expected =
                inPlace ? std::vector<std::string>{"big.wav", "good.wav", "notes.txt"}
                        : std::vector<std::string>{"big.wav", "good.r.wav", "good.wav", "notes.txt"};
            // Neither a partial big.r.wav nor a temporary may remain.
            CHECK(FilesIn(dir.File("")) == expected);
        }
    }
}

// A 16-bit mono AU file of `samples` whose header declares `declaredBytes` of data.
std::string AuBytes(const std::vector<std::int16_t>& samples, std::uint32_t declaredBytes) {
    std::string out = ".snd";
    const auto put = [&out](std::uint32_t value) {
        // AU fields are big-endian, so the highest byte goes first: 24 becomes 00 00 00 18 in hex.
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift & 0xff);
    };
    constexpr std::uint32_t kHeaderBytes = 24;
    constexpr std::uint32_t kLinear16 = 3;
    // The magic and these five fields are 4 bytes each, which makes the 24 bytes of the header
    // size. They are header size, data size, encoding, rate and channels, in the order the format
    // fixes.
    for (const std::uint32_t field : {kHeaderBytes, declaredBytes, kLinear16, 8000u, 1u}) put(field);
    for (const std::int16_t sample : samples) {
        // The sample goes through an unsigned type before the shift, so that a negative one gives
        // its plain high byte: -2 is FFFE and is written as FF FE.
        out += static_cast<char>(static_cast<std::uint16_t>(sample) >> 8);
        out += static_cast<char>(sample & 0xff);
    }
    return out;
}

TEST_CASE("a file that holds less audio than its header declares is never replaced") {
    const ScratchDir dir;
    const Pcm keys = ReadPcm(Generate(dir, "keys.wav", "1234"));
    // Removed so that the folder holds just the file of the current case when its entries are
    // compared below.
    std::filesystem::remove(dir.File("keys.wav"));
    // The true size of the data: 7200 samples for four keys, so 14400 bytes. Declaring 2000 more
    // makes the file 1000 samples shorter than its header says.
    const auto bytes = static_cast<std::uint32_t>(keys.samples.size() * 2);
    const struct {
        std::string name;
        std::string contents;
    } cases[] = {
        {"over.au", AuBytes(keys.samples, bytes + 2000)},
        // Read as no audio at all: redaction once replaced such a recording by its bare header.
        {"huge.au", AuBytes(keys.samples, 0x7ffffffe)},
        {"over.wav", WavBytes(8000, 1, bytes + 2000, RawBytes(keys.samples))},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        const std::string path = dir.File(c.name);
        WriteBytes(path, c.contents);
        const ToolRun copy = Redact({path, "-o", dir.File("out-" + c.name)});
        CHECK(copy.exitCode == kExitFileFailed);
        CHECK(Contains(copy.err, "dtmf2: " + path + ": shorter than its header says ("));
        CHECK(Contains(copy.err, "; " + dir.File("out-" + c.name) + " is left as it was"));
        const ToolRun inPlace = Redact({"--in-place", path});
        CHECK(inPlace.exitCode == kExitFileFailed);
        CHECK(Contains(inPlace.err, path + " is left as it was"));
        CHECK(ReadBytes(path) == c.contents);
        // Checked after both runs, so neither the refused copy nor the in-place attempt may leave
        // an output or a temporary.
        CHECK(dir.Entries() == std::vector<std::string>{c.name});
        // A dry run has nothing to replace, yet it must fail as well, or it would promise a
        // redaction that the real run refuses.
        CHECK(Redact({"--dry-run", path}).exitCode == kExitFileFailed);
        // Clears the folder for the next case, whose entries are compared with its own name alone.
        std::filesystem::remove(path);
    }
}

TEST_CASE("a read-only output folder leaves nothing and reports the error") {
    const ScratchDir dir;
    const std::string in = Generate(dir, "in.wav", "3");
    const std::string folder = dir.File("locked");
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0555);
    const std::vector<std::string> args = {"redact", in, "-o", folder + "/out.wav"};
    ToolRun run;
    // Permission bits do not stop root, so the write into the 0555 folder would succeed and the
    // test would prove nothing.
    if (::geteuid() == 0) {
        // Root writes anywhere: the tool runs as nobody, from a copy it may execute.
        ::chmod(dir.File("").c_str(), 0755);
        ::chmod(in.c_str(), 0644);
        // The program's own place may be closed to other users. The scratch folder has just been
        // opened to them, so a copy there can be run.
        const std::string copy = dir.File("dtmf2");
        std::filesystem::copy_file(DTMF2_PATH, copy);
        // The supplementary groups are cleared too; otherwise the process would keep root's groups
        // after changing user.
        run = RunShell(dir, "setpriv --reuid=65534 --regid=65534 --clear-groups " + CommandLine(copy, args));
    } else {
        run = RunTool(args);
    }
    CHECK(run.exitCode == kExitFileFailed);
    CHECK(Contains(run.err, "cannot write " + folder + "/out.wav (Permission denied)"));
    // Covers a temporary as well as the output itself.
    CHECK(FilesIn(folder).empty());
}

TEST_CASE("redact refuses bad command lines with a message naming the problem") {
    const ScratchDir dir;
    // A real recording, so that a refusal comes from the options and not from an input that cannot
    // be read.
    const std::string good = Generate(dir, "good.wav", "1");
    const RefusedCommandLine cases[] = {
        {{good}, "-o OUT, --suffix S or --in-place"},
        {{"-o", "x.wav"}, "no input file"},
        {{good, good, "-o", dir.File("x.wav")}, "-o names one output"},
        {{good, "-o", "x.wav", "--in-place"}, "exclude each other"},
        {{good, "--suffix", ""}, "--suffix"},
        {{good, "--in-place", "--fill", "pink"}, "--fill"},
        {{good, "--in-place", "--margin", "-1"}, "--margin"},
        {{good, "--in-place", "--rate", "8000"}, "--rate describes raw standard input"},
        {{"-", "-o", dir.File("x.wav")}, "standard output (-o -)"},
        {{good, "-o", "-"}, "standard output (-o -)"},
        {{"-", good, "-o", "-"}, "cannot be combined"},
        {{"-", "-o", "-", "--channels", "3"}, "--channels"},
        {{good, "--in-place", "--blur"}, "'--blur'"},
    };
    for (const RefusedCommandLine& c : cases) {
        CAPTURE(c.named);
        CheckRefused(Redact(c.args), c.named);
    }
}

TEST_CASE("a progress bar shows on a terminal for long recordings") {
    const ScratchDir dir;
    std::string keys;
    while (keys.size() < 200) keys += "0123456789*#ABCD";
    // The loop stops at 208 keys, which make 41.7 s, past the 30 s from which the bar shows.
    const std::string in = Generate(dir, "long.wav", keys);
    const ToolRun run = RunToolOnTerminal({"redact", in, "-o", dir.File("out.wav")});
    CHECK(run.exitCode == 0);
    CHECK(Contains(run.err, "dtmf2: ["));
}

TEST_CASE("an output that is no regular file is written to, not replaced") {
    const ScratchDir dir;
    const std::string in = Generate(dir, "in.wav", "6");
    const ToolRun run = Redact({in, "-o", "/dev/null"});
    CHECK(run.exitCode == 0);
    CHECK(Contains(run.out, "1 span removed"));
    // Writing a temporary and renaming it over the target would turn the device into an ordinary
    // file when run by a user allowed to do so.
    CHECK(std::filesystem::is_character_file("/dev/null"));
}

TEST_CASE("--in-place replaces the file a link names, keeping the link and the file's permissions") {
    const ScratchDir dir;
    const std::string file = Generate(dir, "file.wav", "42");
    const std::string link = dir.File("link.wav");
    std::filesystem::create_symlink(file, link);
    ::chmod(file.c_str(), 0640);
    const ToolRun run = Redact({"--in-place", link});
    CHECK(run.exitCode == 0);
    // A rename onto the link's own name would put a regular file in its place and leave the
    // recording it points to with its keys.
    CHECK(std::filesystem::is_symlink(link));
    CHECK(DecodeKeys({file}) == "\n");
    struct stat info {};
    REQUIRE(::stat(file.c_str(), &info) == 0);
    // The mask strips the file type and keeps the permission bits along with set-user-ID,
    // set-group-ID and sticky.
    CHECK((info.st_mode & 07777) == 0640);
    CHECK(FilesIn(dir.File("")) == std::vector<std::string>{"file.wav", "link.wav"});
}

TEST_CASE("--in-place keeps a file's other names and its owner and group") {
    const ScratchDir dir;
    const std::string file = Generate(dir, "file.wav", "42");
    const std::string other = dir.File("other.wav");
    std::filesystem::create_hard_link(file, other);
    // Taken before the run, because the inode number can only be compared with what it was then.
    struct stat before {};
    REQUIRE(::stat(file.c_str(), &before) == 0);
    const ToolRun run = Redact({"--in-place", file});
    CHECK(run.exitCode == 0);
    // The one file the two names share is redacted, whichever name is read.
    CHECK(DecodeKeys({other}) == "\n");
    struct stat after {};
    REQUIRE(::stat(file.c_str(), &after) == 0);
    // The same inode means that the contents were rewritten. A new file renamed over this name
    // would have another inode and leave other.wav with the keys.
    CHECK(after.st_ino == before.st_ino);
    CHECK(after.st_nlink == 2);
    CHECK(FilesIn(dir.File("")) == std::vector<std::string>{"file.wav", "other.wav"});

    // A service's recording redacted by root stays the service's (only root can give files away).
    if (::geteuid() == 0) {
        const std::string owned = Generate(dir, "owned.wav", "7");
        REQUIRE(::chown(owned.c_str(), 65534, 65534) == 0);
        ::chmod(owned.c_str(), 0600);
        CHECK(Redact({"--in-place", owned}).exitCode == 0);
        struct stat info {};
        REQUIRE(::stat(owned.c_str(), &info) == 0);
        // A file newly made by root would belong to root, so owner and group have to be kept or
        // given back.
        CHECK(info.st_uid == 65534);
        CHECK(info.st_gid == 65534);
        CHECK((info.st_mode & 07777) == 0600);
        CHECK(DecodeKeys({owned}) == "\n");
    }
}

TEST_CASE("the temporary of a run that was killed is removed by the next run on that target") {
    const ScratchDir dir;
    // 1500 keys at 48000 Hz are 300 s of audio, enough to keep the tool writing while the script
    // looks for its temporary.
    const std::string in = Generate(dir, "in.wav", std::string(1500, '5'), {"--rate", "48000"});
    // Killed while writing: SIGKILL cannot be caught, so its temporary stays behind.
    const std::string script = "cd " + Quoted(dir.File("")) + " && { " +
                               CommandLine(DTMF2_PATH, {"redact", in, "-o", dir.File("out.wav")}) +
                               " >/dev/null & }; pid=$!; "
                               "for i in $(seq 500); do ls -A | grep -q dtmf2- && break; sleep 0.01; done; "
                               "kill -9 $pid; wait $pid; ls -A";
    const ToolRun killed = RunShell(dir, script);
    INFO("shell: " << killed.out << killed.err);
    // Shows that the kill came while the temporary existed. Had the tool finished first, there
    // would be nothing to clean up and the rest would prove nothing.
    REQUIRE(Contains(killed.out, ".out.wav.dtmf2-"));
    // One of a run still going (this process) stays.
    const std::string live = dir.File(".out.wav.dtmf2-" + std::to_string(::getpid()) + "-abcdef");
    WriteBytes(live, "in use");
    REQUIRE(Redact({in, "-o", dir.File("out.wav")}).exitCode == 0);
    // Of the two temporaries, the one of the killed run is gone and the one with a living owner
    // remains.
    CHECK(dir.Entries() ==
          std::vector<std::string>{".out.wav.dtmf2-" + std::to_string(::getpid()) + "-abcdef", "in.wav",
                                   "out.wav"});
}

TEST_CASE("a copy is not written through a symbolic link unless --force says so") {
    const ScratchDir dir;
    const std::string in = Generate(dir, "in.wav", "9");
    const std::string elsewhere = Generate(dir, "elsewhere.wav", "1");
    // Kept to show that the refused run did not write to the linked file.
    const std::string before = ReadBytes(elsewhere);
    const std::string planted = dir.File("out.wav");
    std::filesystem::create_symlink(elsewhere, planted);
    const ToolRun refused = Redact({in, "-o", planted});
    CHECK(refused.exitCode == kExitFileFailed);
    CHECK(
        Contains(refused.err, planted + " is a symbolic link; --force writes the copy to the file it names"));
    CHECK(ReadBytes(elsewhere) == before);
    CHECK(std::filesystem::is_symlink(planted));

    CHECK(Redact({in, "-o", planted, "--force"}).exitCode == 0);
    CHECK(std::filesystem::is_symlink(planted));
    // The linked file held the key 1 and now holds the redacted copy of the other recording, so it
    // has no key left.
    CHECK(DecodeKeys({elsewhere}) == "\n");

    // A link to no file stays as it is, and no file appears where it points.
    const std::string dangling = dir.File("dangling.wav");
    std::filesystem::create_symlink(dir.File("gone/missing.wav"), dangling);
    // Made after the link, so the folder it points into exists. A tool that opened the link for
    // writing could create missing.wav there, and the check on this folder would show it.
    std::filesystem::create_directory(dir.File("gone"));
    const std::vector<std::string> entries = dir.Entries();
    for (const bool force : {false, true}) {
        CAPTURE(force);
        std::vector<std::string> args = {in, "-o", dangling};
        if (force) args.push_back("--force");
        const ToolRun run = Redact(args);
        // --force does not help here, since there is no file to write to; only the message differs
        // between the two rounds.
        CHECK(run.exitCode == kExitFileFailed);
        CHECK(Contains(run.err, force
                                    ? dangling + " is a symbolic link to no file (No such file or directory)"
                                    : dangling + " is a symbolic link; --force"));
        CHECK(std::filesystem::is_symlink(dangling));
        CHECK(dir.Entries() == entries);
        CHECK(FilesIn(dir.File("gone")).empty());
    }
}

TEST_CASE("--dry-run reports exactly the spans a redaction removes and writes nothing") {
    const ScratchDir dir;
    // A twist of 12 dB is beyond what decode keeps by default, so the dry run has to find presses
    // by redact's wider rules to report four spans.
    const std::string in = Generate(dir, "in.wav", "0123", {"--twist", "12"});
    const ToolRun dry = Redact({"--dry-run", "--format", "json", in});
    REQUIRE(dry.exitCode == 0);
    // Checked before the real redaction below adds out.wav to the folder.
    CHECK(dir.Entries() == std::vector<std::string>{"in.wav"});
    const std::vector<Span> spans = SpansOf(ParseJson(dry.out)["files"].items.at(0));
    const std::vector<Span> written = RedactToSpans(in, dir.File("out.wav"));
    REQUIRE(spans.size() == 4);
    REQUIRE(written.size() == spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        // Exact equality is sound here, as both numbers are parsed from text rounded to the
        // millisecond, and equal text gives equal doubles.
        CHECK(spans[i].start == written[i].start);
        CHECK(spans[i].end == written[i].end);
    }
    CHECK(Contains(Redact({"--dry-run", in}).out, "-> nothing written (--dry-run)"));
    const ToolRun both = Redact({"--dry-run", in, "-o", dir.File("x.wav")});
    // Asking for an output along with a dry run is a contradiction in the command line, hence 2
    // and not the status of a failed file.
    CHECK(both.exitCode == 2);
    CHECK(Contains(both.err, "--dry-run writes nothing"));
}

}  // namespace
}  // namespace cli_test

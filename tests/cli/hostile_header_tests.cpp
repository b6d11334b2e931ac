// Headers and rates that claim what no real audio has are refused before they cost memory or time.
#include <doctest.h>

#include "audio_fixture.h"
#include "sanitizer_build.h"
#include "tool_steps.h"

namespace cli_test {
namespace {

// Runs the tool on WAV and AIFF headers made by hand, on raw input and on --rate values, and
// compares the results with the accepted range of 1000 to 768000 Hz. A file with a rate outside it
// fails alone: its message goes to standard error, the other input is still decoded and the status
// is 1. A bad --rate value is instead refused as a command line. Both ends of the range are tried
// as well, so neither limit can move inwards unnoticed.
constexpr int kExitFileFailed = 1;
// Far below what the old 10 s block of a 300 MHz header took (5.9 GB), far above what a
// refused file needs.
constexpr std::uint64_t kMemoryLimit = std::uint64_t{1} << 30;

TEST_CASE("a sample rate outside what audio uses is refused, naming the file and the rate") {
    const ScratchDir dir;
    const std::string good = Generate(dir, "good.wav", "7");
    const std::string samples(2000, '\0');
    struct Case {
        std::string name;
        std::string bytes;
        // The rate as the message has to print it, unit included: the 800e6 given to the AIFF
        // header must come out as 800000000 and not in exponent form.
        std::string rate;
    };
    const Case cases[] = {
        {"300MHz.wav", WavBytes(300000000, 1, 2000, samples), "300000000 Hz"},
        {"stereo-200MHz.wav", WavBytes(200000000, 2, 2000, samples), "200000000 Hz"},
        {"800MHz.aiff", AiffBytes(800e6, samples), "800000000 Hz"},
        // 1000 samples at 1 Hz would be 1000 s of audio, 88200 analysis samples each.
        {"1Hz.wav", WavBytes(1, 1, 2000, samples), "1 Hz"},
        {"999Hz.wav", WavBytes(999, 1, 2000, samples), "999 Hz"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const std::string path = dir.File(c.name);
        WriteBytes(path, c.bytes);
        // The good file follows the refused one, so its keys in the output show that the run went
        // on after the refusal.
        const ToolRun run = RunTool({"decode", path, good}, "", AddressSpaceLimit(kMemoryLimit));
        CHECK(run.exitCode == kExitFileFailed);
        CHECK(run.out == good + ": 7\n");
        CHECK(run.err == "dtmf2: " + path + ": sample rate " + c.rate + " is outside 1000 to 768000 Hz\n");
    }
}

TEST_CASE("the rates at the ends of the range are decoded") {
    const ScratchDir dir;
    const std::string lowest = dir.File("1000Hz.wav");
    // 2000 bytes of 16-bit mono are 1000 samples, one second at this rate. Silence holds no key,
    // so the text output is the newline alone.
    WriteBytes(lowest, WavBytes(1000, 1, 2000, std::string(2000, '\0')));
    CHECK(Decode({lowest}).out == "\n");
    const std::string highest = Generate(dir, "768kHz.wav", "19", {"--rate", "768000", "--channels", "2"});
    const ToolRun run = Decode({highest});
    CHECK(run.exitCode == 0);
    CHECK(run.out == "19\n");
}

TEST_CASE("raw input and generate take the rates files may have, and refuse the rest naming the range") {
    const ScratchDir dir;
    const std::string out = dir.File("out.wav");
    const RefusedCommandLine cases[] = {
        {{"decode", "--rate", "1", "-"}, "option --rate: '1' is not an integer from 1000 to 768000"},
        {{"decode", "--rate", "999", "-"}, "option --rate: '999' is not an integer from 1000 to 768000"},
        {{"redact", "--rate", "1", "-", "-o", "-"},
         "option --rate: '1' is not an integer from 1000 to 768000"},
        {{"redact", "--rate", "768001", "-", "-o", "-"}, "'768001' is not an integer from 1000 to 768000"},
        {{"generate", "1", "--rate", "1000000", "-o", out},
         "'1000000' is not an integer from 1000 to 768000"},
    };
    for (const RefusedCommandLine& c : cases) {
        CAPTURE(c.args);
        CheckRefused(RunTool(c.args, std::string(2000, '\0')), c.named);
    }
    for (const char* rate : {"1000", "768000"}) {
        CAPTURE(rate);
        // 4000 bytes are 2000 samples: 2 s at 1000 Hz but only about 2.6 ms at 768000 Hz. Even so
        // short an input has to end with status 0 and an empty key line.
        const ToolRun run = Decode({"--rate", rate, "-"}, std::string(4000, '\0'));
        CHECK(run.exitCode == 0);
        CHECK(run.out == "\n");
    }
}

}  // namespace
}  // namespace cli_test

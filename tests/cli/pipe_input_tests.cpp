// Inputs that can be read only once (FIFOs, pipes, process substitution) work whether or not
// standard error is a terminal, where the progress bar is decided.
#include <doctest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sndfile.h>

#include <cerrno>
#include <thread>

#include "audio_fixture.h"
#include "tool_steps.h"

namespace cli_test {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 20s;

// Writes `bytes` into the FIFO once a reader opens it; gives up at `deadline`.
void FeedFifo(const std::string& fifo, const std::string& bytes,
              std::chrono::steady_clock::time_point deadline) {
    int fd = -1;
    while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
        fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) std::this_thread::sleep_for(10ms);
    }
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0 && errno != EINTR) break;
        if (put > 0) done += static_cast<std::size_t>(put);
    }
    ::close(fd);
}

TEST_CASE("a named FIFO is decoded with standard error on a terminal or a pipe") {
    const ScratchDir dir;
    const std::string wav = ReadBytes(Generate(dir, "keys.wav", "2580"));
    const std::string fifo = dir.File("fifo");
    REQUIRE(::mkfifo(fifo.c_str(), 0600) == 0);
    for (const bool terminal : {true, false}) {
        CAPTURE(terminal);
        ToolSetup setup;
        setup.terminalErrors = terminal;
        LiveTool tool({"decode", fifo}, setup);
        std::thread writer(FeedFifo, fifo, wav, std::chrono::steady_clock::now() + kWait);
        const std::string out = tool.ReadUntil("\n", kWait);
        writer.join();
        CHECK(out == "2580\n");
        if (out == "2580\n") CHECK(tool.Finish().exitCode == 0);
    }
}

TEST_CASE("a pipe given by name, as process substitution gives it, is decoded on a terminal") {
    const ScratchDir dir;
    const std::string wav = ReadBytes(Generate(dir, "keys.wav", "#*"));
    ToolSetup setup;
    setup.terminalErrors = true;
    LiveTool tool({"decode", "/dev/stdin"}, setup);
    tool.Write(wav);
    const ToolRun run = tool.Finish();
    CHECK(run.exitCode == 0);
    CHECK(run.out == "#*\n");
}

TEST_CASE("a file read through a pipe prints its keys while the rest is still to come") {
    // Keys 4.1 s apart: the first 10 s block holds two of them, and the file is fed 12 s, so
    // the tool has the block but not the end of the file.
    const ScratchDir dir;
    const std::string wav = ReadBytes(Generate(dir, "keys.wav", "1234", {"--pause", "4000"}));
    const std::size_t twelveSeconds = 44 + 12 * 8000 * 2;
    LiveTool tool({"decode", "/dev/stdin"});
    tool.Write(wav.substr(0, twelveSeconds));
    CHECK(tool.ReadUntil("12", kWait) == "12");
    tool.Write(wav.substr(twelveSeconds));
    const ToolRun run = tool.Finish();
    CHECK(run.exitCode == 0);
    CHECK(run.out == "1234\n");
}

TEST_CASE("every format generate and redact write decodes from a pipe and a FIFO as from the file") {
    // generate writes WAV, FLAC, Ogg and AIFF; redact writes back the container it read.
    const ScratchDir dir;
    const std::string keys = "147*0#";
    const Pcm pcm = ReadPcm(Generate(dir, "source.wav", keys));
    std::vector<std::string> files = {dir.File("source.wav")};
    for (const char* name : {"keys.flac", "keys.ogg", "keys.aiff"})
        files.push_back(Generate(dir, name, keys));
    const std::pair<const char*, int> containers[] = {{"keys.caf", SF_FORMAT_CAF},
                                                      {"keys.w64", SF_FORMAT_W64},
                                                      {"keys.rf64", SF_FORMAT_RF64},
                                                      {"keys.au", SF_FORMAT_AU}};
    for (const auto& [name, format] : containers) {
        files.push_back(dir.File(name));
        WriteAs(files.back(), format, pcm);
    }
    const std::string fifo = dir.File("fifo");
    REQUIRE(::mkfifo(fifo.c_str(), 0600) == 0);
    // The rows with the input's name left out.
    const auto rows = [](std::string csv, const std::string& name) {
        for (auto at = csv.find(name); at != std::string::npos; at = csv.find(name, at))
            csv.erase(at, name.size());
        return csv;
    };
    for (const std::string& file : files) {
        CAPTURE(file);
        const ToolRun direct = Decode({"--format", "csv", file});
        REQUIRE(direct.exitCode == 0);
        CHECK(direct.out.find("," + std::string(1, keys.back()) + ",") != std::string::npos);
        const std::string bytes = ReadBytes(file);
        const ToolRun piped = Decode({"--format", "csv", "/dev/stdin"}, bytes);
        CHECK(piped.exitCode == 0);
        CHECK(piped.err == "");
        CHECK(rows(piped.out, "/dev/stdin") == rows(direct.out, file));

        ToolSetup setup;
        LiveTool tool({"decode", "--format", "csv", fifo}, setup);
        std::thread writer(FeedFifo, fifo, bytes, std::chrono::steady_clock::now() + kWait);
        const ToolRun fromFifo = tool.Finish();
        writer.join();
        CHECK(fromFifo.exitCode == 0);
        CHECK(rows(fromFifo.out, fifo) == rows(direct.out, file));
    }
}

TEST_CASE("bytes of no audio kind through a pipe go to libsndfile as they come, not into a copy") {
    // 64 MB of zeros, refused at their start as before, where files may not pass 1 MB: a copy
    // would fail on the limit.
    ToolSetup smallFiles;
    smallFiles.limits.push_back({RLIMIT_FSIZE, std::uint64_t{1} << 20});
    const ToolRun run =
        RunTool({"decode", "/dev/stdin"}, std::string(std::size_t{64} << 20, '\0'), smallFiles);
    CHECK(run.exitCode == 1);
    CHECK(run.err == "dtmf2: /dev/stdin: not a readable audio file (Format not recognised.)\n");
}

}  // namespace
}  // namespace cli_test

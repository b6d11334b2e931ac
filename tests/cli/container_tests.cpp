// Container structure that libsndfile misreads: chunks running past the end of the file are
// refused before it parses them, and audio cut short is reported in every container.
#include <doctest.h>
#include <sndfile.h>

#include <chrono>

#include "audio_fixture.h"
#include "tool_steps.h"

namespace cli_test {
namespace {

constexpr int kExitFileFailed = 1;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string Little32(std::uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xffu));
    return out;
}

// 273 bytes: an 8000 Hz mono fmt chunk, then a LIST chunk declaring 0xfffffff0 bytes whose INFO
// entry declares 0xfffffff8, which sends libsndfile's list parser back to the entry for ever.
std::string ListLoopWav() {
    std::string bytes = "RIFF" + Little32(0x670) + "WAVEfmt " + Little32(16);
    bytes += std::string("\x01\x00\x01\x00", 4) + Little32(8000) + Little32(16000) +
             std::string("\x02\x00\x10\x00", 4);
    bytes += "LIST" + Little32(0xfffffff0u) + "INFO" + std::string(4, '\xff') + Little32(0xfffffff8u);
    bytes.resize(273, '\xff');
    return bytes;
}

TEST_CASE("a chunk that runs past the end of the file is refused at once, and the other files decoded") {
    const ScratchDir dir;
    const std::string good = Generate(dir, "good.wav", "159");
    const std::string loop = dir.File("loop.wav");
    WriteBytes(loop, ListLoopWav());
    const std::string refusal = "dtmf2: " + loop +
                                ": damaged WAV file: its 'LIST' chunk at byte 36 declares 4294967280 bytes, "
                                "past the end of the file (273 bytes)\n";
    for (const char* jobs : {"1", "4"}) {
        CAPTURE(jobs);
        const ToolRun run = Decode({"-j", jobs, loop, good, good});
        CHECK(run.exitCode == kExitFileFailed);
        CHECK(run.out == good + ": 159\n" + good + ": 159\n");
        CHECK(run.err == refusal);
    }
    const ToolRun redact = RunTool({"redact", loop, "-o", dir.File("out.wav")});
    CHECK(redact.exitCode == kExitFileFailed);
    CHECK(Contains(redact.err, loop + ": damaged WAV file: its 'LIST' chunk"));

    // After an empty data chunk, which libsndfile parses past (found by the fuzzer's timeout).
    std::string afterData = ListLoopWav();
    afterData.insert(36, "data" + Little32(0));
    WriteBytes(loop, afterData);
    CHECK(Decode({loop}).err ==
          "dtmf2: " + loop +
              ": damaged WAV file: its 'LIST' chunk at byte 44 declares 4294967280 bytes, "
              "past the end of the file (281 bytes)\n");

    // The same chunk inside a LIST that fits: the entry is refused.
    std::string entry = ListLoopWav();
    entry.replace(40, 4, Little32(273 - 44));
    WriteBytes(loop, entry);
    CHECK(Contains(Decode({loop}).err,
                   "its LIST chunk's '?\?\?\?' entry at byte 48 declares 4294967288 bytes"));

    // A short entry that runs past its LIST into the bytes after it (found by the fuzzer's timeout).
    std::string past = ListLoopWav().substr(0, 36);
    past += "LIST" + Little32(16) + std::string("\1\0\3\0", 4) + std::string(4, '\0') + Little32(12) +
            Little32(0xfffffff0u) + std::string(64, '\0');
    WriteBytes(loop, past);
    CHECK(Contains(Decode({loop}).err, "entry at byte 48 declares 12 bytes, past the end of the LIST"));
}

struct Container {
    std::string name;
    int format;
};

const Container kContainers[] = {
    {"keys.wav", SF_FORMAT_WAV},   {"keys.w64", SF_FORMAT_W64}, {"keys.rf64", SF_FORMAT_RF64},
    {"keys.aiff", SF_FORMAT_AIFF}, {"keys.caf", SF_FORMAT_CAF}, {"keys.au", SF_FORMAT_AU},
};

TEST_CASE("a file cut short is reported in every container, with the keys before the cut") {
    const ScratchDir dir;
    const Pcm pcm = ReadPcm(Generate(dir, "source.wav", "0123456789"));
    for (const Container& c : kContainers) {
        CAPTURE(c.name);
        const std::string path = dir.File(c.name);
        WriteAs(path, c.format, pcm);
        REQUIRE(Decode({path}).out == "0123456789\n");
        const std::string bytes = ReadBytes(path);
        WriteBytes(path, bytes.substr(0, bytes.size() / 2));
        const ToolRun run = Decode({path});
        CHECK(run.exitCode == kExitFileFailed);
        // The keys of the first half, as far as the header before the audio leaves them there.
        const std::string keys = run.out.substr(0, run.out.find('\n'));
        CHECK(keys.size() >= 3);
        CHECK(keys.size() <= 5);
        CHECK(std::string("0123456789").compare(0, keys.size(), keys) == 0);
        CHECK(Contains(run.err, path + ": shorter than its header says ("));
    }
}

TEST_CASE("an AU data size far past the end reads the audio there and reports the file short") {
    const ScratchDir dir;
    const Pcm pcm = ReadPcm(Generate(dir, "source.wav", "2468"));
    const std::string path = dir.File("keys.au");
    WriteAs(path, SF_FORMAT_AU, pcm);
    const std::string bytes = ReadBytes(path);
    std::uint32_t offset = 0;  // where the audio begins, big-endian at byte 4
    for (int i = 4; i < 8; ++i) offset = (offset << 8) | static_cast<unsigned char>(bytes[i]);
    const std::string present = std::to_string(bytes.size() - offset);
    for (const std::uint32_t declared : {0x60000000u, 0x7ffffffeu, 0xfffffff0u}) {
        CAPTURE(declared);
        std::string big = bytes;
        // The data size sits big-endian at byte 8.
        for (int i = 0; i < 4; ++i) big[8 + i] = static_cast<char>((declared >> (8 * (3 - i))) & 0xffu);
        WriteBytes(path, big);
        const ToolRun run = Decode({"--format", "json", path});
        CHECK(run.exitCode == kExitFileFailed);
        CHECK(Contains(run.out, "\"keys\": \"2468\""));
        CHECK(Contains(run.err, "shorter than its header says (" + present + " of the " +
                                    std::to_string(declared) + " data bytes it declares)"));
    }
}

}  // namespace
}  // namespace cli_test

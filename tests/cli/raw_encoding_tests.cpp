// Raw standard input in each sample encoding and byte order, and the note when it decodes to
// nothing.
#include <doctest.h>
#include <sndfile.h>

#include "audio_fixture.h"
#include "tool_steps.h"

namespace cli_test {
namespace {

// `pcm` as headerless samples of a libsndfile encoding and byte order.
std::string EncodedBytes(const ScratchDir& dir, const Pcm& pcm, int subtype, int endian) {
    // Each call writes over the same encoded.raw and reads it back before returning, so the string
    // returned does not depend on the file that a later call replaces.
    const std::string path = dir.File("encoded.raw");
    SF_INFO info{};
    info.samplerate = pcm.rate;
    info.channels = pcm.channels;
    // A raw file has no header, so what the reader must know goes on the command line instead.
    // Subtype and byte order are separate bit fields of one libsndfile format, which is why they
    // are joined with or; an endian of 0 means the library's default.
    info.format = SF_FORMAT_RAW | subtype | endian;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    REQUIRE(file != nullptr);
    // sf_write_short counts single samples over all channels, not frames, so the size of the
    // interleaved vector is the right count for stereo too.
    const auto count = static_cast<sf_count_t>(pcm.samples.size());
    CHECK(sf_write_short(file, pcm.samples.data(), count) == count);
    sf_close(file);
    return ReadBytes(path);
}

// Swaps the two bytes of each 16-bit sample. An odd last byte stays where it is: of 5 bytes, 0 and
// 1 change places, 2 and 3 do too, and 4 is kept.
std::string Swapped(std::string bytes) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

TEST_CASE("raw input in each --encoding and --endian gives the keys") {
    const ScratchDir dir;
    const std::string keys = "0123456789*#ABCD";
    const Pcm mono = ReadPcm(Generate(dir, "mono.wav", keys, {"--snr", "25"}));
    const Pcm stereo = ReadPcm(Generate(dir, "stereo.wav", keys, {"--rate", "16000", "--channels", "2"}));
    struct Case {
        std::vector<std::string> options;
        // A reference, so mono and stereo must be declared before the cases and outlive them.
        const Pcm& pcm;
        int subtype;
        int endian;
    };
    const Case cases[] = {
        {{"--encoding", "s16", "--endian", "big"}, mono, SF_FORMAT_PCM_16, SF_ENDIAN_BIG},
        {{"--encoding", "s24"}, mono, SF_FORMAT_PCM_24, SF_ENDIAN_LITTLE},
        {{"--encoding", "s24", "--endian", "big"}, stereo, SF_FORMAT_PCM_24, SF_ENDIAN_BIG},
        {{"--encoding", "s32"}, stereo, SF_FORMAT_PCM_32, SF_ENDIAN_LITTLE},
        {{"--encoding", "s32", "--endian", "big"}, mono, SF_FORMAT_PCM_32, SF_ENDIAN_BIG},
        {{"--encoding", "u8"}, mono, SF_FORMAT_PCM_U8, 0},
        {{"--encoding", "f32"}, mono, SF_FORMAT_FLOAT, SF_ENDIAN_LITTLE},
        {{"--encoding", "f32", "--endian", "big"}, stereo, SF_FORMAT_FLOAT, SF_ENDIAN_BIG},
        {{"--encoding", "alaw"}, mono, SF_FORMAT_ALAW, 0},
        {{"--encoding", "ulaw"}, stereo, SF_FORMAT_ULAW, 0},
        {{"--encoding", "ulaw", "--endian", "big"}, mono, SF_FORMAT_ULAW, 0},  // 8 bits: no byte order
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& option : c.options) shown += " " + option;
        CAPTURE(shown);
        CAPTURE(c.pcm.channels);
        // Rate and channels are taken from the audio itself, since the tool cannot learn them from
        // headerless bytes.
        std::vector<std::string> args = {"--rate", std::to_string(c.pcm.rate), "--channels",
                                         std::to_string(c.pcm.channels)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("-");
        const ToolRun run = Decode(args, EncodedBytes(dir, c.pcm, c.subtype, c.endian));
        CHECK(run.exitCode == 0);
        CHECK(run.out == keys + "\n");
        CHECK(run.err == "");
    }
    // The byte orders as sox names them, on bytes made here.
    CHECK(Decode({"--endian", "big", "-"}, Swapped(RawBytes(mono.samples))).out == keys + "\n");
    // Dropping the low byte and adding 128 moves signed 16-bit samples to unsigned 8-bit ones:
    // -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
    std::string unsigned8;
    for (const std::int16_t sample : mono.samples)
        unsigned8 += static_cast<char>(static_cast<unsigned char>((sample >> 8) + 128));
    CHECK(Decode({"--encoding", "u8", "-"}, unsigned8).out == keys + "\n");
}

TEST_CASE("raw input that decodes to nothing gets a note naming the format read, the status kept") {
    const ScratchDir dir;
    // Two keys make 0.5 s, or 4000 samples at 8000 Hz. Both wrong readings below halve that: 4000
    // samples at 16000 Hz, and 2000 stereo frames at 8000 Hz, each last 0.250 s.
    const Pcm pcm = ReadPcm(Generate(dir, "keys.wav", "47"));
    struct Case {
        std::vector<std::string> options;
        std::string bytes;
        std::string err;
    };
    const std::string check =
        "; if there should be keys, check --rate, --channels, --encoding and --endian\n";
    const Case cases[] = {
        {{"--rate", "16000"},
         RawBytes(pcm.samples),
         "dtmf2: standard input: no key in 0.250 s read as s16 little-endian at 16000 Hz, 1 channel" + check},
        {{"--encoding", "f32", "--channels", "2"},
         EncodedBytes(dir, pcm, SF_FORMAT_FLOAT, SF_ENDIAN_BIG) + "x",
         "dtmf2: standard input: the last byte was less than a frame and was left out\n"
         "dtmf2: standard input: no key in 0.250 s read as f32 little-endian at 8000 Hz, 2 channels" +
             check},
        {{}, "", ""},  // no input at all: nothing to check
    };
    for (const Case& c : cases) {
        CAPTURE(c.err);
        std::vector<std::string> args = c.options;
        args.push_back("-");
        const ToolRun run = Decode(args, c.bytes);
        // Finding no key is not an error: the status stays 0 and the empty key string is still
        // ended by its line break.
        CHECK(run.exitCode == 0);
        CHECK(run.out == "\n");
        CHECK(run.err == c.err);
    }
}

TEST_CASE("--encoding and --endian take sox's names, for raw input only") {
    const ScratchDir dir;
    // The file a.wav is not created here, so the last case expects the complaint about the option
    // rather than one about a missing file.
    const RefusedCommandLine cases[] = {
        {{"--encoding", "pcm16", "-"},
         "option --encoding: 'pcm16' is not one of s16, s24, s32, u8, f32, alaw, ulaw"},
        {{"--endian", "middle", "-"}, "option --endian: 'middle' is not one of little, big"},
        {{"--encoding", "ulaw", dir.File("a.wav")}, "--encoding describes raw standard input (-) only"},
    };
    for (const RefusedCommandLine& c : cases) {
        CAPTURE(c.named);
        CheckRefused(Decode(c.args), c.named);
    }
}

}  // namespace
}  // namespace cli_test

// libFuzzer entry point: every input is an audio file for the tool's input layer, opened from
// memory and read to its end as `dtmf2 decode` reads a file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/audio_input.h"
#include "dtmf/detector_limits.h"
#include "fuzz_check.h"

namespace {

// Some codecs turn a few bytes into minutes of audio; beyond this many elements an input
// teaches the fuzzer nothing new and only slows it down.
constexpr std::size_t kMaxElementsRead = std::size_t{1} << 22;
constexpr std::size_t kReadElements = 4096;

}  // namespace

// Leaks inside the system's codec libraries, not this project's to fix: libsndfile leaves the
// Vorbis stream information of an Ogg file it fails to open. Matched by the library's file name
// as well, because without a symbolizer on the machine the report names no function.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\nleak:libvorbis.so\n"; }
// Without this the leak checker lists the suppressions it used after every such input, and a long
// run's log grows by five lines an input.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto source = dtmf2::OpenAudioBuffer(data, size, 0);
        FUZZ_CHECK(source->Rate() >= dtmf::kMinInputRate && source->Rate() <= dtmf::kMaxInputRate);
        FUZZ_CHECK(source->Channels() == 1 || source->Channels() == 2);
        std::vector<std::int16_t> block(kReadElements);
        std::size_t total = 0;
        while (total < kMaxElementsRead) {
            const std::size_t got = source->Read(block.data(), block.size());
            FUZZ_CHECK(got <= block.size());
            if (got == 0) break;
            total += got;
        }
    } catch (const dtmf2::InputError&) {
        // A defined outcome: the tool reports it and goes on with the next file.
    }
    return 0;
}

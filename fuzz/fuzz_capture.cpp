// libFuzzer entry point: every input is a packet capture, read from memory as `dtmf2 decode`
// reads a capture file, every stream decoded and its presses compared.
#include <cstddef>
#include <cstdint>

#include "capture/capture_decoder.h"
#include "fuzz_check.h"

namespace {

// A capture this large teaches the fuzzer nothing a smaller one does not.
constexpr std::size_t kMaxInputBytes = std::size_t{1} << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInputBytes) return 0;
    dtmf::capture::CaptureSettings settings;
    // A timestamp may ask for a minute of silence per packet; a second keeps each input quick
    // and still takes the fill's path.
    settings.longestGapSeconds = 1.0;
    settings.reorderPackets = 8;
    const dtmf::capture::CaptureResult result = dtmf::capture::DecodeCaptureBytes(data, size, settings);
    FUZZ_CHECK(result.counts.udp <= result.counts.packets);
    for (const auto& stream : result.streams) {
        const auto& c = stream.counts;
        FUZZ_CHECK(c.packets >= 1);
        FUZZ_CHECK(c.duplicates + c.late <= c.packets);
        FUZZ_CHECK(c.lost >= 0 && c.silenceSeconds >= 0.0);
        for (const auto& key : stream.keys) FUZZ_CHECK(key.end >= key.start);
        for (const auto& event : stream.events)
            FUZZ_CHECK(event.endPackets <= event.packets && event.duration >= 0.0);
    }
    return 0;
}

/*
 * Reads raw samples from standard input in short blocks, passes each block through the redactor
 * and writes what it releases to standard output. Spans are reported only after the write that
 * follows their discovery, and Finish releases the tail at the end. Failures raised as StreamError
 * meet in one catch, which records the message in the result; the printer then gets that result,
 * whether good or failed. Standard output carries the audio, so messages go to standard error.
 */
#include "redact_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "audio/audio_input.h"
#include "stop_signals.h"

namespace dtmf2 {
namespace {

// Input is read in short blocks so that nothing waits in the reader longer than it must: the
// redactor's delay is what the stream is held back by, not the reads.
constexpr double kReadSeconds = 0.02;
constexpr unsigned kByteMask = 0xFF;
constexpr int kByteBits = 8;

// Carries a complete message to the catch in RedactStandardInput, which handles no other exception
// type.
class StreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the low byte first whatever the host's byte order: -2 is 0xFFFE and goes out as FE FF.
// `bytes` is scratch space that the caller keeps between calls to reuse its memory.
void WriteAll(int fd, const std::vector<std::int16_t>& samples, std::vector<unsigned char>& bytes) {
    bytes.resize(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto bits = static_cast<std::uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<unsigned char>(bits & kByteMask);
        bytes[2 * i + 1] = static_cast<unsigned char>((bits >> kByteBits) & kByteMask);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A pipe may take only part of the bytes, so the loop goes on from `done` until all are
        // written.
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            // A signal that arrives before any byte is taken is no failure; the same bytes are
            // tried again.
            if (errno == EINTR) continue;
            throw StreamError(std::string("standard output: write failed (") + std::strerror(errno) + ")");
        }
        done += static_cast<std::size_t>(put);
    }
}

void Check(dtmf::RedactorStatus status, std::int32_t rate) {
    if (status != dtmf::RedactorStatus::Ok) {
        throw StreamError("standard input: " + DescribeRedactorFailure(status, rate));
    }
}

}  // namespace

int RedactStandardInput(const RedactOptions& options, const RedactChoices& choices, RedactPrinter& printer) {
    RedactResult result;
    result.name = "-";
    result.output = "-";
    try {
        const dtmf::RedactorSettings settings =
            RedactorSettingsFor(options.rawRate, options.rawChannels, choices);
        dtmf::Redactor<std::int16_t> redactor(settings);
        // The constructor's refusal shows only in Status, so it is checked before the input is
        // opened.
        Check(redactor.Status(), options.rawRate);
        const auto source =
            OpenRawInput(STDIN_FILENO, options.rawRate, options.rawChannels, StopSignals::Flag());
        // At 8000 Hz this is 160 frames, or 320 elements for two channels. The minimum of one
        // frame matters below 50 Hz, where an empty block would read 0 elements and look like the
        // end of the input.
        const auto blockFrames = static_cast<std::size_t>(std::max(1.0, kReadSeconds * options.rawRate));
        std::vector<std::int16_t> block(blockFrames * static_cast<std::size_t>(options.rawChannels));
        std::vector<std::int16_t> redacted;
        std::vector<unsigned char> bytes;
        std::vector<dtmf::RedactedSpan> spans;
        std::int64_t elements = 0;
        // Each span goes to the printer and is also kept in the result for its totals. Clearing
        // the list keeps a span from being reported twice.
        const auto report = [&] {
            for (const dtmf::RedactedSpan& span : spans) {
                const RedactedSpanSeconds seconds = SecondsOf(span, options.rawRate, options.rawChannels);
                printer.LiveSpan(result.name, seconds);
                result.spans.push_back(seconds);
            }
            spans.clear();
        };
        for (;;) {
            std::size_t count = 0;
            try {
                count = source->Read(block.data(), block.size());
            } catch (const InputError& error) {
                throw StreamError(std::string("standard input: ") + error.what());
            }
            if (count == 0) break;
            elements += static_cast<std::int64_t>(count);
            Check(redactor.Push(block.data(), count, redacted, spans), options.rawRate);
            // The audio is written before its spans are reported, and `redacted` is emptied so
            // that the next round does not write it again.
            WriteAll(STDOUT_FILENO, redacted, bytes);
            redacted.clear();
            report();
        }
        // Writes out what the redactor still holds back. The check for a stop signal comes later,
        // so this tail is not lost when a signal ended the reading.
        Check(redactor.Finish(redacted, spans), options.rawRate);
        WriteAll(STDOUT_FILENO, redacted, bytes);
        report();
        const std::string note = source->Note();
        if (!note.empty()) std::fprintf(stderr, "dtmf2: standard input: %s\n", note.c_str());
        StopSignals::InterruptEndedInput();
        if (StopSignals::Caught() != 0) throw StreamError("standard input: " + StopSignals::Reason());
        // Elements count every channel: 160000 of them in two channels at 8000 Hz are 10 s.
        result.seconds = static_cast<double>(elements) / options.rawChannels / options.rawRate;
        result.ok = true;
    } catch (const StreamError& error) {
        result.error = error.what();
        std::fprintf(stderr, "dtmf2: %s\n", result.error.c_str());
    }
    // `live` is true because the spans have already gone through LiveSpan, also when the run
    // failed.
    printer.File(result, true);
    return result.ok ? kExitSuccess : kExitFileFailed;
}

}  // namespace dtmf2

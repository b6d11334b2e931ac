#include "capture_redact.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "capture/capture_redactor.h"
#include "capture_decode.h"

namespace dtmf2 {
namespace {

void Report(const std::string& message) { std::fprintf(stderr, "dtmf2: %s\n", message.c_str()); }

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool IsLink(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Why the capture cannot be redacted as asked, or "".
std::string Refusal(const RedactOptions& options, const std::string& path) {
    if (!IsCaptureFile(path))
        return "not a pcap or pcapng capture (recordings and captures are redacted in separate runs)";
    if (options.target != RedactTarget::Output || options.output == "-")
        return "a capture is redacted to a file named by -o OUT";
    if (options.format != OutputFormat::Text) return "a capture's redaction is reported as text only";
    if (SameFile(path, options.output)) return "-o names the capture itself";
    if (IsLink(options.output) && !options.force)
        return "the target " + options.output + " is a symbolic link (--force writes through it)";
    return "";
}

// A key the copy still holds, named, or "".
std::string KeyLeft(const std::string& copy) {
    const auto decoded = dtmf::capture::DecodeCapture(copy, dtmf::capture::CaptureSettings{});
    if (!decoded.error.empty()) return "--verify could not read the copy: " + decoded.error;
    for (const auto& stream : decoded.streams) {
        const std::string tag =
            "--verify: stream " + std::to_string(stream.index) + " of the copy still holds ";
        if (!stream.keys.empty())
            return tag + "a press in its audio at " + std::to_string(stream.keys[0].start) + " s";
        for (const auto& event : stream.events) {
            if (event.key != '?') return tag + "a telephone event at " + std::to_string(event.start) + " s";
        }
    }
    return "";
}

}  // namespace

int RedactCaptures(const RedactOptions& options) {
    dtmf::capture::CaptureRedactionSettings settings;
    settings.events = options.rtpEvents == "drop" ? dtmf::capture::EventRedaction::Drop
                                                  : dtmf::capture::EventRedaction::Blank;
    if (options.marginMs >= 0.0) settings.marginSeconds = options.marginMs / 1000.0;
    int status = kExitSuccess;
    for (const std::string& path : options.inputs) {
        const std::string refusal = Refusal(options, path);
        if (!refusal.empty()) {
            Report(path + ": " + refusal);
            status = kExitFileFailed;
            continue;
        }
        // Written beside the target and renamed once complete, so that the target is never a
        // half-written capture.
        const std::string temporary = options.output + ".dtmf2-" + std::to_string(::getpid()) + ".tmp";
        auto redaction = dtmf::capture::RedactCapture(path, temporary, settings);
        for (const auto& stream : redaction.streams) {
            std::printf("%s: stream %d %s:%u -> %s:%u %s: %lld spans (%.3f s), %lld event packets %s\n",
                        path.c_str(), stream.index, stream.source.address.c_str(), stream.source.port,
                        stream.destination.address.c_str(), stream.destination.port,
                        stream.codec.empty() ? "no audio" : stream.codec.c_str(),
                        static_cast<long long>(stream.spans), stream.seconds,
                        static_cast<long long>(stream.eventPackets),
                        settings.events == dtmf::capture::EventRedaction::Drop ? "dropped" : "blanked");
            if (!stream.note.empty())
                Report(path + ": stream " + std::to_string(stream.index) + ": " + stream.note);
        }
        // --verify: the copy is read again and must hold no key, in audio or as an event.
        if (redaction.error.empty() && options.verify) redaction.error = KeyLeft(temporary);
        if (redaction.error.empty() && std::rename(temporary.c_str(), options.output.c_str()) != 0) {
            std::remove(temporary.c_str());
            Report(path + ": cannot rename the copy to " + options.output);
            status = kExitFileFailed;
            continue;
        }
        if (!redaction.error.empty()) {
            std::remove(temporary.c_str());
            Report(path + ": " + redaction.error);
            status = kExitFileFailed;
        }
    }
    std::fflush(stdout);
    return status;
}

}  // namespace dtmf2

#include "capture_decode.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "capture/capture_decoder.h"
#include "capture_report.h"
#include "output_watch.h"

namespace dtmf2 {
namespace {

void Report(const std::string& message) { std::fprintf(stderr, "dtmf2: %s\n", message.c_str()); }

// The options were checked when the command line was read; here they only become settings.
dtmf::capture::CaptureSettings SettingsOf(const DecodeOptions& options,
                                          const dtmf::DetectorSettings& detector) {
    dtmf::capture::CaptureSettings settings;
    settings.detector = detector;
    std::string error;
    for (const std::string& text : options.rtpPorts) {
        dtmf::capture::PortRange range;
        if (dtmf::capture::ParsePortRange(text, range, error)) settings.rtpPorts.push_back(range);
    }
    for (const std::string& text : options.rtpPayloads) {
        std::int32_t type = 0;
        dtmf::capture::PayloadFormat format;
        if (dtmf::capture::ParsePayloadType(text, type, format, error)) settings.payloadTypes[type] = format;
    }
    return settings;
}

// What is worth telling about a stream beside its keys: audio it could not hear, packets lost.
void ReportStream(const std::string& name, const dtmf::capture::StreamResult& stream) {
    const std::string tag = name + ": stream " + std::to_string(stream.index);
    if (!stream.note.empty()) Report(tag + ": " + stream.note);
    const auto& c = stream.counts;
    if (c.lost + c.late + c.duplicates + c.undecodable + c.clockJumps > 0) {
        Report(tag + ": " + std::to_string(c.lost) + " packets lost, " + std::to_string(c.late) + " late, " +
               std::to_string(c.duplicates) + " duplicated, " + std::to_string(c.undecodable) +
               " undecodable, " + std::to_string(c.clockJumps) + " clock jumps");
    }
}

}  // namespace

bool IsCaptureFile(const std::string& path) {
    // Only a regular file is looked into: the bytes of a pipe, a FIFO or a device are read once,
    // and those taken here would be missing from the recording that follows them.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    unsigned char head[4] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    return in.gcount() == sizeof head && dtmf::capture::LooksLikeCapture(head, sizeof head);
}

bool AnyCaptureFile(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (path != "-" && IsCaptureFile(path)) return true;
    }
    return false;
}

int DecodeCaptures(const DecodeOptions& options, const dtmf::DetectorSettings& detector) {
    const dtmf::capture::CaptureSettings settings = SettingsOf(options, detector);
    OutputWatch watch(stdout);
    const auto printer =
        MakeCapturePrinter(options.format, options.events, options.inputs.size() > 1, stdout);
    printer->Begin();
    int status = kExitSuccess;
    for (const std::string& path : options.inputs) {
        dtmf::capture::CaptureResult result;
        if (!IsCaptureFile(path)) {
            result.error =
                "not a pcap or pcapng capture (recordings and captures are decoded in separate runs)";
        } else {
            result = dtmf::capture::DecodeCapture(path, settings);
        }
        printer->Capture(path, result);
        for (const auto& stream : result.streams) ReportStream(path, stream);
        if (result.counts.refused > 0) {
            Report(path + ": " + std::to_string(result.counts.refused) +
                   " RTP packets of streams not followed: too many streams were open at once");
        }
        if (!result.error.empty()) {
            Report(path + ": " + result.error);
            status = kExitFileFailed;
        }
        watch.Check();
        if (watch.Failed()) break;
    }
    printer->End();
    const std::string lost = watch.Finish();
    if (!lost.empty()) {
        Report("standard output: write failed (" + lost + ")");
        status = kExitFileFailed;
    }
    return status;
}

}  // namespace dtmf2

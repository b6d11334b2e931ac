#include "redact_command.h"

#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "capture_decode.h"
#include "capture_redact.h"
#include "files_in_order.h"
#include "output_watch.h"
#include "redact_file.h"
#include "redact_report.h"
#include "redact_stream.h"
#include "stop_signals.h"

namespace dtmf2 {
namespace {

dtmf::RedactionFill FillOf(RedactFill fill) {
    switch (fill) {
        case RedactFill::Noise:
            return dtmf::RedactionFill::Noise;
        case RedactFill::Tone:
            return dtmf::RedactionFill::Tone;
        case RedactFill::Silence:
            break;
    }
    return dtmf::RedactionFill::Silence;
}

std::string TargetOf(const RedactOptions& options, const std::string& input) {
    switch (options.target) {
        case RedactTarget::Output:
            return options.output;
        case RedactTarget::Suffix:
            return SuffixedName(input, options.suffix);
        case RedactTarget::None:  // --dry-run: nothing is written
            return "";
        case RedactTarget::InPlace:
            break;
    }
    return input;
}

int RedactFiles(const RedactOptions& options, const RedactChoices& choices, RedactPrinter& printer) {
    const std::vector<std::string>& paths = options.inputs;
    int status = kExitSuccess;
    const auto process = [&](std::size_t i, FileProgress& shared) {
        return RedactFile(paths[i], TargetOf(options, paths[i]), choices, shared.fileBytes[i], &shared);
    };
    const auto finish = [&](const RedactResult& result) {
        if (!result.ok) {
            std::fprintf(stderr, "dtmf2: %s: %s\n", result.name.c_str(), result.error.c_str());
            // Failure sticks: a later file that succeeds does not set the status back.
            status = kExitFileFailed;
        }
        printer.File(result, false);
    };
    ProcessFilesInOrder<RedactResult>(
        paths, FileJobs(paths.size(), options.jobs),
        {"redaction threads", "redacting one file at a time", "redacting with those"}, process, finish);
    return status;
}

}  // namespace

// With the suffix "-r", "a/b.wav" becomes "a/b-r.wav". In "dir.d/take" the last dot lies before
// the name, so the result is "dir.d/take-r"; ".take" likewise becomes ".take-r".
std::string SuffixedName(const std::string& input, const std::string& suffix) {
    const auto slash = input.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = input.rfind('.');
    // A leading dot names a hidden file; it is no extension.
    if (dot == std::string::npos || dot <= nameStart) return input + suffix;
    return input.substr(0, dot) + suffix + input.substr(dot);
}

int RunRedact(const RedactOptions& options) {
    // Packet captures are told by their first bytes and redacted stream by stream.
    if (options.inputs.front() != "-" && AnyCaptureFile(options.inputs)) return RedactCaptures(options);
    // A file-size limit must fail the write, not end the program with a half-written file.
    ::signal(SIGXFSZ, SIG_IGN);
    RedactChoices choices;
    choices.fill = FillOf(options.fill);
    choices.marginMs = options.marginMs;
    choices.allChannels = options.allChannels;
    choices.minDurationMs = options.minDurationMs;
    choices.maxTwistDb = options.maxTwistDb;
    choices.maxOffsetPercent = options.maxOffsetPercent;
    choices.minToneShare = options.minToneShare;
    choices.verify = options.verify;
    // A file replaced in place is the one its link names; a new copy is not written through a
    // link unless asked, since the link may lead anywhere.
    choices.writeThroughLinks = options.target == RedactTarget::InPlace || options.force;
    choices.dryRun = options.dryRun;
    const bool live = options.inputs.size() == 1 && options.inputs.front() == "-";
    // The live filter's standard output is the audio, so its report goes to standard error.
    const auto printer = MakeRedactPrinter(options.format, options.showKeys, options.inputs.size() > 1,
                                           live ? stderr : stdout);
    const StopSignals signals;
    OutputWatch watch(stdout);
    printer->Begin();
    int status = kExitSuccess;
    if (live) {
        status = RedactStandardInput(options, choices, *printer);
    } else {
        status = RedactFiles(options, choices, *printer);
    }
    printer->End();
    const std::string lost = watch.Finish();
    if (!lost.empty() && !live) {
        std::fprintf(stderr, "dtmf2: standard output: write failed (%s)\n", lost.c_str());
        status = kExitFileFailed;
    }
    return status;
}

}  // namespace dtmf2

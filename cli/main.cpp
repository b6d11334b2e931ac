// dtmf2: decodes DTMF keys from recordings or live audio, and generates test tones.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "decode_command.h"
#include "generate.h"
#include "help_text.h"
#include "options.h"
#include "redact_command.h"
#include "stop_signals.h"

namespace {

// Text for standard output, which must take all of it (a full disk or a closed pipe is a failure).
int Print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return dtmf2::kExitSuccess;
    std::fprintf(stderr, "dtmf2: standard output: write failed (%s)\n",
                 std::strerror(errno != 0 ? errno : EIO));
    return dtmf2::kExitFileFailed;
}

int Run(const std::vector<std::string>& args) {
    using namespace dtmf2;
    try {
        const ParsedCommand parsed = ParseCommandLine(args);
        switch (parsed.command) {
            case Command::Help: {
                const std::string text = HelpText(parsed.helpTopic);
                if (text.empty()) throw UsageError("help: unknown command '" + parsed.helpTopic + "'");
                return Print(text);
            }
            case Command::Version:
                return Print(VersionText());
            case Command::Decode:
                return RunDecode(parsed.decode);
            case Command::Generate:
                return RunGenerate(parsed.generate);
            case Command::Redact:
                return RunRedact(parsed.redact);
        }
    } catch (const UsageError& error) {
        std::fprintf(stderr, "dtmf2: %s\n", error.what());
        return kExitUsage;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "dtmf2: %s\n", error.what());
        return kExitFileFailed;
    }
    return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
    // A reader gone from a pipe is a failed write, reported with its status as every other one.
    ::signal(SIGPIPE, SIG_IGN);
    const int status = Run(std::vector<std::string>(argv + 1, argv + argc));
    // Stopped by a signal, the output completed, the program ends by that signal.
    dtmf2::StopSignals::EndBySignal();
    return status;
}

// dtmf2: decodes DTMF keys from recordings or live audio, and generates test tones.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "decode_command.h"
#include "generate.h"
#include "help_text.h"
#include "options.h"
#include "redact_command.h"

// Turns the arguments into a command, runs it and maps the outcome to an exit status.
// ParseCommandLine finishes before any command starts, so a malformed command line is reported
// before work begins. A Run function's result is the status as it stands; a UsageError, even one
// thrown later by a command, gives kExitUsage, and other standard exceptions give kExitFileFailed.
// The UsageError handler has to stay first, or the general one could take its errors.
int main(int argc, char** argv) {
    using namespace dtmf2;
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        const ParsedCommand parsed = ParseCommandLine(args);
        switch (parsed.command) {
            case Command::Help: {
                const std::string text = HelpText(parsed.helpTopic);
                if (text.empty()) throw UsageError("help: unknown command '" + parsed.helpTopic + "'");
                std::fputs(text.c_str(), stdout);
                return kExitSuccess;
            }
            case Command::Version:
                std::fputs(VersionText().c_str(), stdout);
                return kExitSuccess;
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

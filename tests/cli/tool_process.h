// Runs the dtmf2 binary as a child process, with a scratch directory per test.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cli_test {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// How the child is set up beyond its arguments.
struct ToolSetup {
    bool terminalErrors = false;  // standard error on a pseudo-terminal instead of a pipe
    // Standard output and standard error on one pseudo-terminal, as in an interactive shell
    // without redirection; ToolRun::out then holds both, with the terminal's line ends ("\r\n").
    bool terminalOutput = false;
    // Standard output a pipe whose reader has gone, as after `| head -1`.
    bool closedOutput = false;
    bool socketInput = false;  // standard input from a TCP connection instead of a pipe
    std::string outputPath;    // standard output to this file instead of a pipe
    // setrlimit resources and values for the child; a file size limit also makes it ignore
    // SIGXFSZ, so that writing past the limit fails instead of ending the process.
    std::vector<std::pair<decltype(RLIMIT_AS), std::uint64_t>> limits;
};

// Runs dtmf2 with `args`; `input` becomes its standard input.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& input = "",
                const ToolSetup& setup = {});
// The same with standard error on a pseudo-terminal, as in an interactive shell.
ToolRun RunToolOnTerminal(const std::vector<std::string>& args);

// A dtmf2 process fed through a pipe, for watching output appear while input still flows.
class LiveTool {
public:
    explicit LiveTool(const std::vector<std::string>& args, const ToolSetup& setup = {});
    ~LiveTool();
    LiveTool(const LiveTool&) = delete;
    LiveTool& operator=(const LiveTool&) = delete;

    void Write(const std::string& bytes);
    // Reads standard output until it holds `text` or the time is up; returns all output so far.
    std::string ReadUntil(const std::string& text, std::chrono::milliseconds timeout);
    void CloseInput();
    // With socket input: ends the connection with a reset, so that the tool's next read fails.
    void ResetInput();
    void Interrupt();
    void Signal(int signal);
    // Closes the input, reads the rest and waits for the exit.
    ToolRun Finish();

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_outText;
    std::string m_errText;
};

// A fresh directory under the system's temporary folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // Names of the entries in the directory, sorted.
    std::vector<std::string> Entries() const;

private:
    std::string m_path;
};

}  // namespace cli_test

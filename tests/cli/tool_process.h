// Runs the dtmf2 binary as a child process, with a scratch directory per test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace cli_test {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs dtmf2 with `args`; `input` becomes its standard input.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& input = "");
// The same with standard error on a pseudo-terminal, as in an interactive shell.
ToolRun RunToolOnTerminal(const std::vector<std::string>& args);

// A dtmf2 process fed through a pipe, for watching output appear while input still flows.
class LiveTool {
public:
    // `terminalErrors`: standard error goes to a pseudo-terminal instead of a pipe.
    explicit LiveTool(const std::vector<std::string>& args, bool terminalErrors = false);
    ~LiveTool();
    LiveTool(const LiveTool&) = delete;
    LiveTool& operator=(const LiveTool&) = delete;

    void Write(const std::string& bytes);
    // Reads standard output until it holds `text` or the time is up; returns all output so far.
    std::string ReadUntil(const std::string& text, std::chrono::milliseconds timeout);
    void CloseInput();
    void Interrupt();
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

private:
    std::string m_path;
};

}  // namespace cli_test

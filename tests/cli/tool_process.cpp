/*
 * Runs the command-line tool as a child process whose standard streams lead to descriptors held by
 * the test, and provides temporary directories for its files. The LiveTool constructor chooses a
 * pipe, terminal, socket or file for each stream and forks the child; writing and waiting then
 * collect its output in two growing strings. A descriptor of -1 means closed, which polling skips
 * and the loops take as their end. Finish comes last: it closes the input, reads both outputs to
 * their end and only then collects the exit code.
 */
#include "tool_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace cli_test {
namespace {

// Also the child's exit code when a resource limit cannot be set.
constexpr int kExecFailed = 127;
// The shell's convention for a child ended by a signal.
constexpr int kSignalExitBase = 128;
constexpr std::size_t kReadChunk = 4096;

// Two plain descriptors with no destructor: whoever receives them must close them. Terminals,
// sockets and files are passed around in the same form.
struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe MakePipe() {
    int fds[2];
    // Without close-on-exec the child would inherit the write end of its own input and never see
    // it end. The copies dup2 makes for the standard streams do not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    return Pipe{fds[0], fds[1]};
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Reads what is available on `fd` into `text`; false at end of file.
bool Drain(int fd, std::string& text) {
    char buffer[kReadChunk];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
    // An interrupted read counts as still open. Any other error counts as the end, which matters
    // for a terminal: on Linux its master side fails with EIO once the child's side is closed.
    return got > 0 || (got < 0 && errno == EINTR);
}

// Waits for output on the open descriptors, at most `timeoutMs`; closes those that end.
void PollOnce(int& out, std::string& outText, int& err, std::string& errText, int timeoutMs) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    if (::poll(fds, 2, timeoutMs) <= 0) return;
    // Any event leads to a read, not just POLLIN, because a hang-up may arrive alone and only the
    // read then finds the end.
    if (fds[0].revents != 0 && !Drain(out, outText)) CloseFd(out);
    if (fds[1].revents != 0 && !Drain(err, errText)) CloseFd(err);
}

pid_t Spawn(const std::vector<std::string>& args, int in, int out, int err, const ToolSetup& setup) {
    std::vector<char*> argv;
    std::string program = DTMF2_PATH;
    argv.push_back(program.data());
    // execv wants writable strings, and argv points into these copies, so they must neither move
    // nor be resized before the call. All of this is built before the fork, leaving the child
    // nothing to allocate.
    std::vector<std::string> copies = args;
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        for (const auto& [resource, value] : setup.limits) {
            // Soft and hard limit are equal, so an unprivileged child cannot raise it again.
            const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
            if (::setrlimit(resource, &limit) != 0) ::_exit(kExecFailed);
            // Ignoring the signal survives execv, so a write past the file size limit fails with
            // an error instead of killing the tool.
            if (resource == RLIMIT_FSIZE) ::signal(SIGXFSZ, SIG_IGN);
        }
        // As a shell starts it, whatever this process ignores; the tool ignores SIGPIPE itself.
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(kExecFailed);
    }
    return pid;
}

int WaitExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A normal exit gives its own code; a child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return kSignalExitBase + WTERMSIG(status);
}

// A pseudo-terminal as a pipe: the parent reads the master side, the child writes the other.
Pipe MakeTerminal() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pty");
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) throw std::runtime_error("cannot open the pty");
    return Pipe{master, slave};
}

// A TCP connection over the loopback interface: `read` is the accepted end, `write` the other.
Pipe MakeConnection() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    // The port is left at 0, so bind picks a free one and getsockname writes it back into
    // `address`, where connect finds it.
    if (listener < 0 || ::bind(listener, generic, sizeof address) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, generic, &length) != 0) {
        throw std::runtime_error("no loopback listener");
    }
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The kernel completes the handshake from the listen queue, so connecting before accepting
    // works in a single thread.
    if (client < 0 || ::connect(client, generic, sizeof address) != 0)
        throw std::runtime_error("no connection");
    const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    if (accepted < 0) throw std::runtime_error("no accepted connection");
    return Pipe{accepted, client};
}

// Standard output into a file, as the shell's `> path` would.
Pipe OutputFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    // Nothing will arrive on the read end: an empty pipe whose writer is closed at once.
    const Pipe none = MakePipe();
    ::close(none.write);
    // The first read on this end reports the end of output at once, so the collected text stays
    // empty and the output is found in the file.
    return Pipe{none.read, fd};
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& args, const std::string& input, const ToolSetup& setup) {
    LiveTool tool(args, setup);
    tool.Write(input);
    return tool.Finish();
}

ToolRun RunToolOnTerminal(const std::vector<std::string>& args) {
    ToolSetup setup;
    setup.terminalErrors = true;
    LiveTool tool(args, setup);
    return tool.Finish();
}

LiveTool::LiveTool(const std::vector<std::string>& args, const ToolSetup& setup) {
    const Pipe in = setup.socketInput ? MakeConnection() : MakePipe();
    // Both output streams share one terminal here, so error text lands in m_outText too, and the
    // other output settings have no effect.
    if (setup.terminalOutput) {
        const Pipe terminal = MakeTerminal();
        m_pid = Spawn(args, in.read, terminal.write, terminal.write, setup);
        ::close(terminal.write);
        m_out = terminal.read;
    } else {
        const Pipe out = setup.outputPath.empty() ? MakePipe() : OutputFile(setup.outputPath);
        const Pipe err = setup.terminalErrors ? MakeTerminal() : MakePipe();
        // With the reading end gone before the child starts, its very first write to standard
        // output fails.
        if (setup.closedOutput) ::close(out.read);
        // The child's ends are closed in this process right afterwards: while a copy stayed open
        // here, reading the output would never reach an end.
        m_pid = Spawn(args, in.read, out.write, err.write, setup);
        ::close(out.write);
        ::close(err.write);
        m_out = setup.closedOutput ? -1 : out.read;
        m_err = err.read;
    }
    ::close(in.read);
    m_in = in.write;
    // The child may exit before reading all input; that must not kill the test.
    ::signal(SIGPIPE, SIG_IGN);
}

LiveTool::~LiveTool() {
    CloseFd(m_in);
    CloseFd(m_out);
    CloseFd(m_err);
    // Only a child that Finish has not collected is killed; waiting for it afterwards keeps it
    // from staying behind as a zombie.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        WaitExit(m_pid);
    }
}

void LiveTool::Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size() && m_in >= 0) {
        // Keep reading while writing, so that a child blocked on a full output pipe cannot stall us.
        pollfd fds[3] = {{m_in, POLLOUT, 0}, {m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) continue;
        if (fds[1].revents != 0 && !Drain(m_out, m_outText)) CloseFd(m_out);
        if (fds[2].revents != 0 && !Drain(m_err, m_errText)) CloseFd(m_err);
        // The child has closed its input, so the remaining bytes are dropped without an error.
        if (fds[0].revents & (POLLERR | POLLHUP)) {
            CloseFd(m_in);
            break;
        }
        if (fds[0].revents & POLLOUT) {
            const ssize_t put = ::write(m_in, bytes.data() + done, bytes.size() - done);
            if (put > 0) done += static_cast<std::size_t>(put);
            if (put < 0 && errno != EINTR && errno != EAGAIN) CloseFd(m_in);
        }
    }
}

// Searches all output since the start, so text that has already arrived returns at once. A timeout
// or the end of output returns what there is, and the caller must check it.
std::string LiveTool::ReadUntil(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_outText.find(text) == std::string::npos && m_out >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        PollOnce(m_out, m_outText, m_err, m_errText, static_cast<int>(left.count()));
    }
    return m_outText;
}

void LiveTool::CloseInput() { CloseFd(m_in); }

void LiveTool::ResetInput() {
    // Lingering for zero seconds makes closing a TCP socket send a reset instead of an orderly
    // end, so this needs an input made as a socket.
    const linger abort{1, 0};
    ::setsockopt(m_in, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    CloseFd(m_in);
}

void LiveTool::Interrupt() { Signal(SIGINT); }

// To be called before Finish, which leaves m_pid without a process.
void LiveTool::Signal(int signal) { ::kill(m_pid, signal); }

ToolRun LiveTool::Finish() {
    CloseInput();
    // The outputs are emptied before waiting, because a child blocked on a full pipe would never
    // exit. With one stream left, a plain blocking read is enough.
    while (m_out >= 0 || m_err >= 0) {
        if (m_out < 0) {
            if (!Drain(m_err, m_errText)) CloseFd(m_err);
        } else if (m_err < 0) {
            if (!Drain(m_out, m_outText)) CloseFd(m_out);
        } else {
            PollOnce(m_out, m_outText, m_err, m_errText, -1);
        }
    }
    ToolRun run;
    run.exitCode = WaitExit(m_pid);
    // Keeps the destructor from signalling a process number that may since belong to another
    // process.
    m_pid = -1;
    run.out = m_outText;
    run.err = m_errText;
    return run;
}

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dtmf2-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so `pattern` then holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

std::vector<std::string> ScratchDir::Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

ScratchDir::~ScratchDir() {
    // The overload taking an error code reports a failed removal without throwing from the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace cli_test

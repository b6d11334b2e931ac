// Notices when standard output fails to take what is written to it.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace dtmf2 {

// A stream that fails to write drops the text and keeps only a flag, so the reason is taken
// the moment the failure first shows: call Check after every write that flushes.
class OutputWatch {
public:
    explicit OutputWatch(std::FILE* out) : m_out(out) {}

    void Check() {
        if (m_reason.empty() && std::ferror(m_out) != 0) m_reason = std::strerror(errno != 0 ? errno : EIO);
    }
    // Whether a Check has seen output lost: whatever follows would be lost too.
    bool Failed() const { return !m_reason.empty(); }
    // Flushes what is left; returns why output was lost, or "" when none was.
    std::string Finish() {
        std::fflush(m_out);
        Check();
        return m_reason;
    }

private:
    std::FILE* m_out;
    std::string m_reason;
};

}  // namespace dtmf2

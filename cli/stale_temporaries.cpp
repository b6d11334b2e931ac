/*
 * Names temporaries after their target and the process that made them, and uses that name later to
 * find the ones whose process has ended. Both functions build on the same directory and prefix
 * helpers, so what TemporaryPattern produces is what RemoveStaleTemporaries can parse.
 */
#include "stale_temporaries.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace dtmf2 {
namespace {

// "a.wav" gives ".", "/a.wav" gives "/" and "/x/a.wav" gives "/x".
std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".NAME.dtmf2-": what every temporary of NAME begins with; the process and six letters follow.
std::string PrefixOf(const std::string& target) { return "." + BaseNameOf(target) + ".dtmf2-"; }

}  // namespace

std::string TemporaryPattern(const std::string& target) {
    return DirectoryOf(target) + "/" + PrefixOf(target) + std::to_string(::getpid()) + "-XXXXXX";
}

int RemoveStaleTemporaries(const std::string& target) {
    const std::string folder = DirectoryOf(target);
    const std::string prefix = PrefixOf(target);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // PID-XXXXXX: a process number, a dash and mkstemp's six letters.
        const std::string rest = name.substr(prefix.size());
        const auto dash = rest.find('-');
        // With "4211-aBcDeF" the dash is at 4 and the size is 11, that is 4 + 7.
        if (dash == std::string::npos || dash == 0 || rest.size() != dash + 7) continue;
        char* end = nullptr;
        const long pid = std::strtol(rest.c_str(), &end, 10);
        // The number must run right up to the dash, so "42x-aBcDeF" is passed over.
        if (end != rest.c_str() + dash || pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 only probes. EPERM means the process exists under another user, so only ESRCH
        // lets the file go.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        if (::unlink((folder + "/" + name).c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace dtmf2

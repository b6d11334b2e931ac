/*
 * Turns the command line into the ordered list of inputs to decode, without opening any audio.
 * Names given directly come first, then those read from the --files-from list; each is tested for
 * being a folder, and a folder is either refused or walked down to its files. Problems with single
 * paths travel inside the list as entries with an error text, so the remaining inputs are
 * unaffected, while an unreadable list throws UsageError and ends the call.
 */
#include "decode_inputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "audio/input_file.h"

namespace dtmf2 {
namespace {

constexpr std::size_t kListChunk = std::size_t{1} << 16;

std::string SystemError() { return std::strerror(errno); }

struct DirCloser {
    // unique_ptr skips its deleter for null, so a failed opendir does not get here.
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

std::string ReadAll(int fd) {
    std::string text;
    std::string chunk(kListChunk, '\0');
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw UsageError("--files-from: read failed (" + SystemError() + ")");
        if (got == 0) return text;
        // Appends by count, so NUL bytes survive for a --null list.
        text.append(chunk, 0, static_cast<std::size_t>(got));
    }
}

std::string ReadList(const std::string& name) {
    // A file really called - can still be named as ./-.
    if (name == "-") return ReadAll(STDIN_FILENO);
    const UniqueFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) throw UsageError("--files-from " + name + ": " + SystemError());
    return ReadAll(fd.Get());
}

bool IsFolder(const std::string& path) {
    struct stat status {};
    // stat follows links, so a named link to a folder counts as one; a missing path gives false
    // and stays in the list as a plain input.
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string Below(const std::string& folder, const char* name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Every regular file below `folder`, a symbolic link to one included; folders a link names are
// not entered (a link back up would never end), and FIFOs, sockets and devices, which may never
// end or not be files at all, are left out. A folder that cannot be read is an input that failed.
void Walk(const std::string& folder, std::vector<DecodeInput>& found) {
    const DirHandle dir(::opendir(folder.c_str()));
    if (!dir) {
        found.push_back({folder, SystemError(), true});
        return;
    }
    for (;;) {
        // readdir returns null both at the end and on failure; only errno, cleared before each
        // call, tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) found.push_back({folder, SystemError(), true});
            return;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        const std::string path = Below(folder, entry->d_name);
        struct stat own {};
        // lstat looks at the link itself; stat would make a linked folder look like a real one and
        // walk into it.
        if (::lstat(path.c_str(), &own) != 0) {
            found.push_back({path, SystemError(), true});
            continue;
        }
        if (S_ISDIR(own.st_mode)) {
            // This folder's handle stays open meanwhile, so each level of depth holds one
            // descriptor.
            Walk(path, found);
            continue;
        }
        struct stat target {};
        // A link whose target is missing is dropped without an entry.
        if (S_ISREG(own.st_mode) ||
            (S_ISLNK(own.st_mode) && ::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode))) {
            found.push_back({path, "", true});
        }
    }
}

}  // namespace

std::vector<std::string> SplitFileList(const std::string& text, bool nullSeparated) {
    std::vector<std::string> names;
    const char separator = nullSeparated ? '\0' : '\n';
    // For "a\n\nb" the pieces start at 0, 2 and 3; the empty one at 2 is dropped, and 5 ends the
    // loop.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(separator, at);
        if (end == std::string::npos) end = text.size();
        std::string name = text.substr(at, end - at);
        const bool blank =
            nullSeparated ? name.empty() : name.find_first_not_of(" \t\r\f\v") == std::string::npos;
        if (!blank) names.push_back(std::move(name));
        at = end + 1;
    }
    return names;
}

std::vector<DecodeInput> ListDecodeInputs(const DecodeOptions& options, std::vector<std::string>& notes) {
    std::vector<std::string> names = options.inputs;
    if (!options.filesFrom.empty()) {
        const std::vector<std::string> listed =
            SplitFileList(ReadList(options.filesFrom), options.nullSeparated);
        names.insert(names.end(), listed.begin(), listed.end());
    }
    std::vector<DecodeInput> inputs;
    for (const std::string& name : names) {
        if (!IsFolder(name)) {
            inputs.push_back({name, "", false});
        } else if (!options.recursive) {
            inputs.push_back({name, "is a folder; --recursive decodes the audio files below it", false});
        } else {
            std::vector<DecodeInput> found;
            Walk(name, found);
            // Byte order of the paths, as `LC_ALL=C sort` puts them, whatever order the file
            // system lists them in.
            std::sort(found.begin(), found.end(),
                      [](const DecodeInput& a, const DecodeInput& b) { return a.path < b.path; });
            // A folder that could not be read has put its own error entry in `found`, so it gets
            // no such note.
            if (found.empty()) notes.push_back(name + ": no files below it");
            inputs.insert(inputs.end(), found.begin(), found.end());
        }
    }
    return inputs;
}

}  // namespace dtmf2

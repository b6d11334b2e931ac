#include "audio/input_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_input.h"

namespace dtmf2 {
namespace {

constexpr std::size_t kCopyBytes = std::size_t{1} << 16;
// The header of a stream is looked at before libsndfile reads it; real headers are far shorter.
constexpr std::size_t kPeekBytes = std::size_t{1} << 16;
constexpr int kPeekWaitMs = 10;
constexpr int kWaitMs = 100;
constexpr std::int64_t kBytesPerGiB = std::int64_t{1} << 30;

std::atomic<const std::atomic<bool>*> g_stop{nullptr};
std::atomic<std::string (*)()> g_stopReason{nullptr};

std::string SystemError() { return std::strerror(errno); }

void ThrowIfStopped() {
    const std::atomic<bool>* stop = g_stop.load();
    if (stop != nullptr && stop->load()) throw InputError(g_stopReason.load()());
}

// Waits in short slices for `fd` to have bytes (or its end), so that a stop is seen in between.
void WaitReadable(int fd) {
    for (;;) {
        ThrowIfStopped();
        pollfd watch{fd, POLLIN, 0};
        const int ready = ::poll(&watch, 1, kWaitMs);
        if (ready > 0) return;
        if (ready < 0 && errno != EINTR) throw InputError("read failed (" + SystemError() + ")");
    }
}

// The first bytes of a pipe, left in it for libsndfile, as far as `decided` needs them: until it
// says so, the pipe holds all it can or its writers have gone. False where the input
// cannot be looked into (not a pipe).
template <typename Decided>
bool PeekPipe(int fd, const Decided& decided, std::string& bytes) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    const UniqueFd readEnd(ends[0]);
    const UniqueFd writeEnd(ends[1]);
    ::fcntl(writeEnd.Get(), F_SETPIPE_SZ, static_cast<int>(kPeekBytes));
    const int capacity = std::max(1, ::fcntl(fd, F_GETPIPE_SZ));
    std::vector<char> buffer(kPeekBytes);
    for (;;) {
        ThrowIfStopped();
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, kWaitMs) < 0 && errno != EINTR) return false;
        const bool hungUp = (watch.revents & POLLHUP) != 0;
        const ssize_t copied = ::tee(fd, writeEnd.Get(), kPeekBytes, SPLICE_F_NONBLOCK);
        if (copied < 0 && errno != EAGAIN && errno != EINTR) return false;
        bytes.clear();
        for (ssize_t left = std::max<ssize_t>(copied, 0); left > 0;) {
            const ssize_t got = ::read(readEnd.Get(), buffer.data(), static_cast<std::size_t>(left));
            if (got <= 0) return false;
            bytes.append(buffer.data(), static_cast<std::size_t>(got));
            left -= got;
        }
        // The writers were gone before the copy: what it holds is all there is.
        if (hungUp || decided(bytes) || bytes.size() >= kPeekBytes ||
            static_cast<std::int64_t>(bytes.size()) >= capacity) {
            return true;
        }
        if (!bytes.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(kPeekWaitMs));
    }
}

// The kind of audio file the bytes begin, by its magic, for the formats libsndfile reads that
// carry one; empty for bytes of no known kind, which libsndfile then reads (or refuses) as they come
// rather than have them copied: `cat /dev/zero` is no file to copy up to the limit.
std::string KindOf(const std::string& head, const ContainerLayout& layout) {
    if (!layout.container.empty()) return layout.container;
    const auto begins = [&](const std::string& magic) { return head.compare(0, magic.size(), magic) == 0; };
    const auto byte = [&](std::size_t i) {
        return i < head.size() ? static_cast<unsigned char>(head[i]) : 0u;
    };
    static const char* const kMagics[][2] = {
        {"fLaC", "FLAC"},
        {"OggS", "Ogg"},
        {"ID3", "MP3"},
        {"NIST_1A", "NIST"},
        {"Creative Voice File", "VOC"},
        {"FORM", "IFF"},
        {" paf", "PAF"},
        {"fap ", "PAF"},
        {"2BIT", "AVR"},
        {"ALawSoundFile**", "WVE"},
        {"MATLAB", "MAT"},
        {"Extended Instrument: ", "XI"},
        {"PVF1", "PVF"},
    };
    for (const auto& magic : kMagics) {
        if (begins(magic[0])) return magic[1];
    }
    if (byte(0) == 0xff && (byte(1) & 0xe0) == 0xe0) return "MP3";
    // IRCAM's magic numbers, in either byte order.
    if ((byte(0) == 0x64 && byte(1) == 0xa3 && byte(3) == 0x00) ||
        (byte(0) == 0x00 && byte(2) == 0xa3 && byte(3) == 0x64)) {
        return "IRCAM";
    }
    return "";
}

// A file nobody else can open, gone once closed, however the process ends.
UniqueFd PrivateTemporary() {
    const char* dir = std::getenv("TMPDIR");
    const std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600));
    if (fd.Get() >= 0) return fd;
    // File systems without unnamed files: a named one, unlinked at once.
    std::string pattern = folder + "/.dtmf2-spool-XXXXXX";
    fd = UniqueFd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.Get() >= 0) ::unlink(pattern.c_str());
    return fd;
}

// Copies what is left of `from` into a private temporary file, at most kMaxSpooledBytes.
UniqueFd Spool(int from, const std::string& kind) {
    const std::string why = "read through a pipe, a " + kind + " file is first copied to a temporary file";
    UniqueFd copy = PrivateTemporary();
    if (copy.Get() < 0)
        throw InputError(why + ", which could not be made (" + SystemError() + "); pass it as a file");
    std::vector<char> buffer(kCopyBytes);
    std::int64_t total = 0;
    for (;;) {
        WaitReadable(from);
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw InputError("read failed (" + SystemError() + ")");
        if (got == 0) break;
        total += got;
        if (total > kMaxSpooledBytes) {
            throw InputError(why + ", of at most " + std::to_string(kMaxSpooledBytes / kBytesPerGiB) +
                             " GiB, and this one is longer; pass it as a file");
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::write(copy.Get(), buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) throw InputError(why + ", which failed (" + SystemError() + "); pass it as a file");
            done += put;
        }
    }
    return copy;
}

InputFile CheckedFile(UniqueFd fd, std::int64_t size) {
    InputFile file;
    file.layout = CheckContainer(DescriptorReader(fd.Get()), size, false);
    RefuseDamaged(file.layout);
    file.fd = std::move(fd);
    file.size = size;
    return file;
}

}  // namespace

void SetInputStop(const std::atomic<bool>* stop, std::string (*reason)()) {
    g_stopReason.store(reason);
    g_stop.store(stop);
}

UniqueFd::~UniqueFd() {
    if (m_fd >= 0) ::close(m_fd);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.Release();
    }
    return *this;
}

void RefuseDamaged(const ContainerLayout& layout) {
    if (!layout.refusal.empty()) throw InputError("damaged " + layout.container + " file: " + layout.refusal);
}

ByteReader DescriptorReader(int fd) {
    return [fd](std::int64_t offset, unsigned char* out, std::size_t count) -> std::size_t {
        std::size_t done = 0;
        while (done < count && offset >= 0) {
            const ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(offset) + done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    };
}

ByteReader MemoryReader(const void* bytes, std::size_t size) {
    const auto* data = static_cast<const unsigned char*>(bytes);
    return [data, size](std::int64_t offset, unsigned char* out, std::size_t count) -> std::size_t {
        if (offset < 0 || static_cast<std::uint64_t>(offset) >= size) return 0;
        const std::size_t n = std::min(count, size - static_cast<std::size_t>(offset));
        std::memcpy(out, data + offset, n);
        return n;
    };
}

InputFile OpenInputFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) throw InputError(SystemError());
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0) throw InputError(SystemError());
    if (S_ISDIR(status.st_mode)) throw InputError("is a directory");
    if (S_ISREG(status.st_mode)) return CheckedFile(std::move(fd), status.st_size);

    // A device or socket cannot be looked into: libsndfile reads it as it comes, as a stream.
    InputFile stream;
    stream.stream = true;
    if (!S_ISFIFO(status.st_mode)) {
        stream.fd = std::move(fd);
        return stream;
    }
    std::string head;
    ContainerLayout layout;
    const auto decided = [&layout](const std::string& bytes) {
        layout = CheckContainer(MemoryReader(bytes.data(), bytes.size()),
                                static_cast<std::int64_t>(bytes.size()), true);
        return !layout.undecided;
    };
    if (!PeekPipe(fd.Get(), decided, head)) {
        stream.fd = std::move(fd);
        return stream;
    }
    decided(head);
    RefuseDamaged(layout);
    // libsndfile reads a WAV file from a stream as it comes, so its keys come as they are found;
    // other containers it must seek in (or misreads from a stream) are copied first.
    const std::string kind = KindOf(head, layout);
    if ((layout.container == "WAV" && !layout.undecided) || kind.empty()) {
        stream.fd = std::move(fd);
        stream.layout = layout;
        return stream;
    }
    UniqueFd copy = Spool(fd.Get(), kind);
    const off_t size = ::lseek(copy.Get(), 0, SEEK_END);
    if (size < 0) throw InputError(SystemError());
    return CheckedFile(std::move(copy), size);
}

}  // namespace dtmf2

// A file named as an input, opened once and checked before libsndfile parses it: a regular file
// as it is; a pipe or FIFO read as it comes where libsndfile reads its container from a stream
// (WAV), and otherwise copied first into a private temporary file of bounded size.
#pragma once

#include <cstdint>
#include <string>

#include "audio/container_check.h"

namespace dtmf2 {

// A file descriptor, closed with its owner.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    int Release() noexcept {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

// The most a pipe's contents may take in the temporary file.
constexpr std::int64_t kMaxSpooledBytes = std::int64_t{4} << 30;

struct InputFile {
    UniqueFd fd;
    // Bytes of the file (or of its copy); -1 for a stream.
    std::int64_t size = -1;
    // A pipe that libsndfile reads as it comes, only forwards.
    bool stream = false;
    ContainerLayout layout;
};

// Throws InputError: the system's reason, a directory, a container whose chunks do not fit in
// the file, or a pipe's contents that could not be copied.
InputFile OpenInputFile(const std::string& path);

// Throws InputError naming the container and the chunk that does not fit, if the layout says so.
void RefuseDamaged(const ContainerLayout& layout);

// Reads from a descriptor at any offset, as container checks and virtual files read.
ByteReader DescriptorReader(int fd);

// Reads from bytes in memory, which must outlive the reader.
ByteReader MemoryReader(const void* bytes, std::size_t size);

}  // namespace dtmf2

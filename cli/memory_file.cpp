/*
 * Lets libsndfile read a file that already lies in memory. Io() supplies the callbacks, and
 * libsndfile hands the MemoryFile back to them as a void pointer, which Self turns into the object
 * again. Seek and Read move the one position stored in the object, so handles opened on the same
 * object share it.
 */
#include "memory_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace dtmf2 {
namespace {
MemoryFile& Self(void* self) { return *static_cast<MemoryFile*>(self); }
}  // namespace

MemoryFile::MemoryFile(const void* bytes, std::size_t size)
    : m_bytes(static_cast<const unsigned char*>(bytes)),
      m_size(static_cast<sf_count_t>(
          std::min<std::size_t>(size, static_cast<std::size_t>(std::numeric_limits<sf_count_t>::max())))) {}

SF_VIRTUAL_IO* MemoryFile::Io() {
    static SF_VIRTUAL_IO io = {&MemoryFile::Length, &MemoryFile::Seek, &MemoryFile::Read, &MemoryFile::Write,
                               &MemoryFile::Tell};
    return &io;
}

sf_count_t MemoryFile::Length(void* self) { return Self(self).m_size; }

// Offsets come from headers and may be anything; a position past the end reads as the end.
sf_count_t MemoryFile::Seek(sf_count_t offset, int whence, void* self) {
    MemoryFile& file = Self(self);
    sf_count_t base = 0;
    switch (whence) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            base = file.m_position;
            break;
        case SEEK_END:
            base = file.m_size;
            break;
        default:
            return -1;
    }
    // Neither test can overflow, because `base` is never negative. With a base of 100, an offset
    // of -101 is refused and -100 leads to position 0.
    if (offset < -base || offset > std::numeric_limits<sf_count_t>::max() - base) return -1;
    file.m_position = base + offset;
    return file.m_position;
}

sf_count_t MemoryFile::Read(void* out, sf_count_t count, void* self) {
    MemoryFile& file = Self(self);
    if (count <= 0 || file.m_position >= file.m_size) return 0;
    // Near the end fewer bytes are given than asked for: with 4 left, a request for 10 copies 4
    // and the next returns 0.
    const sf_count_t n = std::min(count, file.m_size - file.m_position);
    std::memcpy(out, file.m_bytes + file.m_position, static_cast<std::size_t>(n));
    file.m_position += n;
    return n;
}

sf_count_t MemoryFile::Write(const void* /*in*/, sf_count_t /*count*/, void* /*self*/) { return 0; }

sf_count_t MemoryFile::Tell(void* self) { return Self(self).m_position; }

}  // namespace dtmf2

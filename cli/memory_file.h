// libsndfile's virtual I/O over a file held in memory, read-only.
#pragma once

#include <sndfile.h>

#include <cstddef>

namespace dtmf2 {

class MemoryFile {
public:
    // `bytes` must outlive this object and every handle opened on it.
    MemoryFile(const void* bytes, std::size_t size);
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // For sf_open_virtual, with this object as its user data.
    static SF_VIRTUAL_IO* Io();

private:
    static sf_count_t Length(void* self);
    static sf_count_t Seek(sf_count_t offset, int whence, void* self);
    static sf_count_t Read(void* out, sf_count_t count, void* self);
    static sf_count_t Write(const void* in, sf_count_t count, void* self);
    static sf_count_t Tell(void* self);

    const unsigned char* m_bytes;
    sf_count_t m_size;
    sf_count_t m_position = 0;
};

}  // namespace dtmf2

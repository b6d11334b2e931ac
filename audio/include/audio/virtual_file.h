// libsndfile's virtual I/O, read-only, over bytes read at any offset (a descriptor's or memory's),
// with header fields replaced where libsndfile would misread them.
#pragma once

#include <sndfile.h>

#include <string>
#include <cstdint>
#include <vector>

#include "audio/container_check.h"

namespace dtmf2 {

class VirtualFile {
public:
    // `read` and what it reads from must outlive this object and every handle opened on it.
    VirtualFile(ByteReader read, std::int64_t size);
    VirtualFile(const VirtualFile&) = delete;
    VirtualFile& operator=(const VirtualFile&) = delete;

    // `bytes` read in place of the file's at `offset`.
    void Replace(std::int64_t offset, std::string bytes);

    // For sf_open_virtual, with this object as its user data.
    static SF_VIRTUAL_IO* Io();

private:
    struct Patch {
        std::int64_t offset;
        std::string bytes;
    };

    static sf_count_t Length(void* self);
    static sf_count_t Seek(sf_count_t offset, int whence, void* self);
    static sf_count_t Read(void* out, sf_count_t count, void* self);
    static sf_count_t Write(const void* in, sf_count_t count, void* self);
    static sf_count_t Tell(void* self);

    ByteReader m_read;
    sf_count_t m_size;
    sf_count_t m_position = 0;
    std::vector<Patch> m_patches;
};

}  // namespace dtmf2

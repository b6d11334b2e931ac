/*
 * Presents bytes fetched through a reader function to libsndfile as a seekable, read-only file,
 * with chosen bytes replaced on the way. The callbacks get the object back as a user pointer; Seek
 * sets the position, and Read fetches from there, lays the patches over the result and moves on.
 */
#include "audio/virtual_file.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

namespace dtmf2 {
namespace {
VirtualFile& Self(void* self) { return *static_cast<VirtualFile*>(self); }
}  // namespace

VirtualFile::VirtualFile(ByteReader read, std::int64_t size)
    : m_read(std::move(read)), m_size(std::max<std::int64_t>(0, size)) {}

// Affects later reads only and never lengthens the file; where patches overlap, the one added last
// wins.
void VirtualFile::Replace(std::int64_t offset, std::string bytes) {
    m_patches.push_back({offset, std::move(bytes)});
}

SF_VIRTUAL_IO* VirtualFile::Io() {
    static SF_VIRTUAL_IO io = {&VirtualFile::Length, &VirtualFile::Seek, &VirtualFile::Read,
                               &VirtualFile::Write, &VirtualFile::Tell};
    return &io;
}

sf_count_t VirtualFile::Length(void* self) { return Self(self).m_size; }

// Offsets come from headers and may be anything; a position past the end reads as the end.
sf_count_t VirtualFile::Seek(sf_count_t offset, int whence, void* self) {
    VirtualFile& file = Self(self);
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
    // Tested before adding, so the sum can neither go negative nor overflow: from base 100, offset
    // -101 is refused and the position stays.
    if (offset < -base || offset > std::numeric_limits<sf_count_t>::max() - base) return -1;
    file.m_position = base + offset;
    return file.m_position;
}

sf_count_t VirtualFile::Read(void* out, sf_count_t count, void* self) {
    VirtualFile& file = Self(self);
    if (count <= 0 || file.m_position >= file.m_size) return 0;
    const sf_count_t wanted = std::min(count, file.m_size - file.m_position);
    auto* bytes = static_cast<unsigned char*>(out);
    const auto got =
        static_cast<sf_count_t>(file.m_read(file.m_position, bytes, static_cast<std::size_t>(wanted)));
    for (const Patch& patch : file.m_patches) {
        for (std::size_t i = 0; i < patch.bytes.size(); ++i) {
            // For a patch at 40 and a read from 42, patch byte 2 lands at index 0 and the two
            // before it are skipped.
            const sf_count_t at = patch.offset + static_cast<sf_count_t>(i) - file.m_position;
            if (at >= 0 && at < got) bytes[at] = static_cast<unsigned char>(patch.bytes[i]);
        }
    }
    // Moved only after patching, which needs the position where the read began.
    file.m_position += got;
    return got;
}

sf_count_t VirtualFile::Write(const void* /*in*/, sf_count_t /*count*/, void* /*self*/) { return 0; }

sf_count_t VirtualFile::Tell(void* self) { return Self(self).m_position; }

}  // namespace dtmf2

// The chunk structure of the containers libsndfile parses itself, walked before it parses them:
// a chunk whose size runs past the end of the file can make its header parsers loop without end,
// and a data chunk cut short is read by some of them as if the file were complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace dtmf2 {

// Reads up to `count` bytes at `offset` into `out`; returns how many (fewer only at the end).
using ByteReader = std::function<std::size_t(std::int64_t offset, unsigned char* out, std::size_t count)>;

struct ContainerLayout {
    // Why the structure cannot be right; empty when it can.
    std::string refusal;
    // For a stream known only up to its first bytes: the chunks before the audio did not all lie
    // in them, so nothing could be decided yet.
    bool undecided = false;
    // The container's own name ("WAV", "W64", ...); empty for a file of another kind.
    std::string container;
    // Bytes of audio the header declares, and of those the file holds; -1 where unknown.
    std::int64_t declaredData = -1;
    std::int64_t presentData = -1;
    // Bytes to be read in place of the header's at `patchOffset`, so that libsndfile reads the audio
    // a file cut short holds: it takes an AU data size that runs past the end for no audio at all,
    // and refuses such a CAF file. The data size then reads as what the file holds. Offset -1: none.
    std::int64_t patchOffset = -1;
    std::string patch;
};

// Walks the chunks of a WAV (RIFF, RIFX, RF64), W64, AIFF, CAF or AU file of `size` bytes. With
// `stream`, `size` bytes are all that is known yet of a longer stream: a chunk before the audio
// that runs past them leaves the layout undecided instead of refused. Other files come back with
// no container named and nothing refused.
ContainerLayout CheckContainer(const ByteReader& read, std::int64_t size, bool stream);

// "shorter than its header says (...)" where the layout's data chunk holds less than it declares;
// empty otherwise.
std::string ShortDataOf(const ContainerLayout& layout);

}  // namespace dtmf2

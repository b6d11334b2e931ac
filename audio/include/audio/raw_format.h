// What raw standard input holds, which it has no header to say.
#pragma once

#include <cstdint>
#include <string>

namespace dtmf2 {

// Sample encodings of raw input, by sox's names: signed 16/24/32-bit, unsigned 8-bit, 32-bit
// float in -1..1, G.711 A-law and mu-law.
enum class RawEncoding { S16, S24, S32, U8, F32, Alaw, Ulaw };

struct RawFormat {
    std::int32_t rate = 8000;
    std::int32_t channels = 1;
    RawEncoding encoding = RawEncoding::S16;
    bool bigEndian = false;  // of the encodings wider than a byte
};

// "s16 little-endian at 8000 Hz, 1 channel", as a note names the format in use.
std::string DescribeRawFormat(const RawFormat& format);

}  // namespace dtmf2

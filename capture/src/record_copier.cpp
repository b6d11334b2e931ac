#include "record_copier.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace dtmf::capture {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::uint32_t Read32(const unsigned char* p, bool swapped) {
    const std::uint32_t little = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                 static_cast<std::uint32_t>(p[2]) << 16 |
                                 static_cast<std::uint32_t>(p[3]) << 24;
    const std::uint32_t big = static_cast<std::uint32_t>(p[3]) | static_cast<std::uint32_t>(p[2]) << 8 |
                              static_cast<std::uint32_t>(p[1]) << 16 | static_cast<std::uint32_t>(p[0]) << 24;
    return swapped ? big : little;
}

class Copier {
public:
    Copier(std::FILE* in, std::FILE* out, const CopyPlan& plan) : m_in(in), m_out(out), m_plan(plan) {}

    bool Run(std::string& error) {
        unsigned char magic[4];
        if (!ReadExactly(magic, 4)) return Fail(error, "the capture is shorter than its header");
        if (std::memcmp(magic, "\x0A\x0D\x0D\x0A", 4) == 0) return Pcapng(magic, error);
        return Pcap(magic, error);
    }
    std::int64_t Changed() const { return m_changed; }

private:
    bool ReadExactly(unsigned char* to, std::size_t size) { return std::fread(to, 1, size, m_in) == size; }
    bool Write(const unsigned char* from, std::size_t size) {
        return std::fwrite(from, 1, size, m_out) == size;
    }
    static bool Fail(std::string& error, const char* message) {
        error = message;
        return false;
    }

    // Writes a record whose packet data begins at `dataOffset`, with its patches, unless dropped.
    bool Record(std::vector<unsigned char>& record, std::size_t dataOffset, std::size_t dataSize) {
        const std::int64_t packet = m_packet++;
        if (m_plan.dropped.count(packet) != 0) return true;
        const auto patches = m_plan.patches.find(packet);
        if (patches != m_plan.patches.end()) {
            bool changed = false;
            for (const BytePatch& patch : patches->second) {
                if (patch.offset + patch.bytes.size() > dataSize) continue;
                unsigned char* at = record.data() + dataOffset + patch.offset;
                changed = changed || std::memcmp(at, patch.bytes.data(), patch.bytes.size()) != 0;
                std::memcpy(at, patch.bytes.data(), patch.bytes.size());
            }
            if (changed) ++m_changed;
        }
        return Write(record.data(), record.size());
    }

    bool Pcap(const unsigned char* magic, std::string& error) {
        const bool swapped = magic[0] == 0xA1 && (magic[1] == 0xB2);
        unsigned char header[24];
        std::memcpy(header, magic, 4);
        if (!ReadExactly(header + 4, 20)) return Fail(error, "the capture is shorter than its header");
        if (!Write(header, sizeof header)) return Fail(error, "write failed");
        std::vector<unsigned char> record;
        for (;;) {
            unsigned char recordHeader[16];
            const std::size_t got = std::fread(recordHeader, 1, sizeof recordHeader, m_in);
            if (got == 0) return true;
            if (got != sizeof recordHeader) return Fail(error, "the capture ends inside a record");
            const std::uint32_t captured = Read32(recordHeader + 8, swapped);
            if (captured > (1u << 26)) return Fail(error, "a record larger than any packet");
            record.assign(recordHeader, recordHeader + sizeof recordHeader);
            record.resize(sizeof recordHeader + captured);
            if (!ReadExactly(record.data() + sizeof recordHeader, captured))
                return Fail(error, "the capture ends inside a record");
            if (!Record(record, sizeof recordHeader, captured)) return Fail(error, "write failed");
        }
    }

    bool Pcapng(const unsigned char* magic, std::string& error) {
        bool swapped = false;
        std::vector<unsigned char> block;
        unsigned char head[8];
        std::memcpy(head, magic, 4);
        bool first = true;
        for (;;) {
            if (!first) {
                const std::size_t got = std::fread(head, 1, 4, m_in);
                if (got == 0) return true;
                if (got != 4) return Fail(error, "the capture ends inside a block");
            }
            first = false;
            if (!ReadExactly(head + 4, 4)) return Fail(error, "the capture ends inside a block");
            const bool section = std::memcmp(head, "\x0A\x0D\x0D\x0A", 4) == 0;
            unsigned char order[4] = {};
            if (section) {
                // The byte order of a section is in its header, after the length.
                if (!ReadExactly(order, 4)) return Fail(error, "the capture ends inside a block");
                swapped = !(order[0] == 0x4D && order[1] == 0x3C);
            }
            const std::uint32_t type = Read32(head, swapped);
            const std::uint32_t length = Read32(head + 4, swapped);
            if (length < 12 || length % 4 != 0 || length > (1u << 26))
                return Fail(error, "a block of a bad length");
            block.assign(head, head + 8);
            block.resize(length);
            std::size_t at = 8;
            if (section) {
                std::memcpy(block.data() + 8, order, 4);
                at = 12;
            }
            if (!ReadExactly(block.data() + at, length - at))
                return Fail(error, "the capture ends inside a block");
            bool ok = true;
            if (type == 6 || type == 2) {  // enhanced and obsolete packet blocks
                if (length < 32) return Fail(error, "a packet block too short");
                ok = Record(block, 28, Read32(block.data() + 20, swapped));
            } else if (type == 3) {  // simple packet block
                ok = Record(block, 12, length - 16);
            } else {
                ok = Write(block.data(), block.size());
            }
            if (!ok) return Fail(error, "write failed");
        }
    }

    std::FILE* m_in;
    std::FILE* m_out;
    const CopyPlan& m_plan;
    std::int64_t m_packet = 0;
    std::int64_t m_changed = 0;
};

}  // namespace

bool CopyCapture(const std::string& input, const std::string& output, const CopyPlan& plan,
                 std::int64_t& changed, std::string& error) {
    const File in(std::fopen(input.c_str(), "rb"));
    if (!in) {
        error = "cannot open " + input + ": " + std::strerror(errno);
        return false;
    }
    File out(std::fopen(output.c_str(), "wb"));
    if (!out) {
        error = "cannot create " + output + ": " + std::strerror(errno);
        return false;
    }
    Copier copier(in.get(), out.get(), plan);
    if (!copier.Run(error)) return false;
    changed = copier.Changed();
    if (std::fclose(out.release()) != 0) {
        error = "write failed";
        return false;
    }
    return true;
}

}  // namespace dtmf::capture

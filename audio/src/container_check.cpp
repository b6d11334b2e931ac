#include "audio/container_check.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace dtmf2 {
namespace {

// Chunks walked at most, as real audio has a handful; the rest of a file of more is left to
// libsndfile unchecked.
constexpr int kMaxChunks = 4096;
constexpr std::uint32_t kUnknownSize32 = 0xffffffffu;
constexpr std::size_t kW64HeaderBytes = 24;

enum class Order { Little, Big };

std::uint64_t Unsigned(const unsigned char* bytes, std::size_t count, Order order) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = order == Order::Big ? i : count - 1 - i;
        value = (value << 8) | bytes[at];
    }
    return value;
}

std::string Encoded(std::uint64_t value, std::size_t count, Order order) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = order == Order::Big ? count - 1 - i : i;
        bytes[at] = static_cast<char>((value >> (8 * i)) & 0xffu);
    }
    return bytes;
}

bool Is(const unsigned char* bytes, const char* id) { return std::memcmp(bytes, id, 4) == 0; }

bool Printable4(const unsigned char* id) {
    return std::all_of(id, id + 4, [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
}

std::string Printable(const unsigned char* id) {
    std::string name;
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = id[i];
        name += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// How one container lays out its chunks.
struct ChunkRules {
    std::int64_t first = 12;    // offset of the first chunk
    std::size_t idBytes = 4;    // 16 for W64's GUIDs
    std::size_t sizeBytes = 4;  // 8 for W64 and CAF
    Order order = Order::Little;
    bool sizeCountsHeader = false;  // W64: a chunk's size includes its id and size
    std::int64_t align = 2;         // chunks start on even offsets (W64: multiples of 8; CAF: any)
    const char* dataId = "data";    // AIFF: "SSND"
    std::int64_t dataSkip = 0;      // bytes of the data chunk before the samples (AIFF 8, CAF 4)
    bool walkLists = false;         // RIFF: the entries of LIST chunks are walked too
    bool patchShortData = false;    // CAF: a data chunk cut short is read as one of what is there
};

class Walker {
public:
    Walker(const ByteReader& read, std::int64_t size, bool stream, const char* container)
        : m_read(read), m_size(size), m_stream(stream) {
        m_layout.container = container;
    }

    ContainerLayout Walk(const ChunkRules& rules) {
        std::int64_t at = rules.first;
        std::int64_t ds64Data = -1;
        for (int n = 0; n < kMaxChunks; ++n) {
            const std::size_t headerBytes = rules.idBytes + rules.sizeBytes;
            std::array<unsigned char, 24> header{};
            if (m_read(at, header.data(), headerBytes) < headerBytes) {
                // The end of the file, or of what is known of the stream, before the audio.
                if (m_stream && m_layout.declaredData < 0) m_layout.undecided = true;
                return m_layout;
            }
            const unsigned char* id = header.data();
            // libsndfile's parsers stop at a chunk whose name is not text, and so does the walk.
            if (!Printable4(id)) return m_layout;
            const std::uint64_t field = Unsigned(header.data() + rules.idBytes, rules.sizeBytes, rules.order);
            const std::string name = Printable(id);
            std::uint64_t body = field;
            if (rules.sizeCountsHeader) {
                if (field < kW64HeaderBytes) return Refuse(name, at, field, "less than its own header");
                body = field - kW64HeaderBytes;
            }
            if (rules.sizeBytes == 8 && rules.order == Order::Big && static_cast<std::int64_t>(field) < 0 &&
                !(Is(id, "data") && field == ~std::uint64_t{0})) {
                return Refuse(name, at, field, "a negative length");
            }
            const std::int64_t start = at + static_cast<std::int64_t>(headerBytes);
            if (Is(id, "ds64") && body >= 16) {
                std::array<unsigned char, 16> sizes{};
                if (m_read(start, sizes.data(), sizes.size()) == sizes.size()) {
                    ds64Data = static_cast<std::int64_t>(
                        std::min<std::uint64_t>(Unsigned(sizes.data() + 8, 8, rules.order), INT64_MAX));
                }
            }
            if (Is(id, rules.dataId)) {
                // The audio may run past the end: a cut recording is read up to there and reported.
                std::int64_t declared = -1;
                if (rules.sizeBytes == 8 && field == ~std::uint64_t{0}) {
                    declared = -1;  // CAF: the audio runs to the end of the file
                } else if (rules.sizeBytes == 4 && field == kUnknownSize32 && ds64Data >= 0) {
                    declared = ds64Data;
                } else if (rules.sizeBytes == 4 && field == kUnknownSize32) {
                    // Written by a recorder that could not go back to fill it in: the audio runs
                    // to the end, and what follows it cannot be told from audio. (A size of 0 is
                    // an empty chunk: libsndfile reads no audio and parses the chunks after it.)
                    return m_layout;
                } else {
                    declared = static_cast<std::int64_t>(std::min<std::uint64_t>(body, INT64_MAX / 2)) -
                               rules.dataSkip;
                }
                m_layout.declaredData = std::max<std::int64_t>(declared, -1);
                if (m_stream || m_size < 0) return m_layout;
                const std::int64_t samples = start + rules.dataSkip;
                m_layout.presentData = std::max<std::int64_t>(0, m_size - samples);
                if (declared > m_layout.presentData && rules.patchShortData) {
                    m_layout.patchOffset = at + static_cast<std::int64_t>(rules.idBytes);
                    m_layout.patch =
                        Encoded(static_cast<std::uint64_t>(m_layout.presentData + rules.dataSkip),
                                rules.sizeBytes, rules.order);
                }
                if (declared < 0 || declared > m_layout.presentData) return m_layout;
                at = Next(samples + declared, rules.align);
                continue;
            }
            const std::int64_t end =
                start + static_cast<std::int64_t>(std::min<std::uint64_t>(body, INT64_MAX / 2));
            if (end > m_size) {
                if (m_stream) {
                    m_layout.undecided = true;
                    return m_layout;
                }
                return Refuse(name, at, field,
                              "past the end of the file (" + std::to_string(m_size) + " bytes)");
            }
            if (rules.walkLists && Is(id, "LIST")) {
                const std::string refusal = WalkList(start + 4, end, rules.order);
                if (!refusal.empty()) {
                    m_layout.refusal = refusal;
                    return m_layout;
                }
            }
            at = Next(end, rules.align);
        }
        return m_layout;
    }

private:
    static std::int64_t Next(std::int64_t end, std::int64_t align) {
        return (end + align - 1) / align * align;
    }

    ContainerLayout Refuse(const std::string& name, std::int64_t at, std::uint64_t field,
                           const std::string& why) {
        m_layout.refusal = "its '" + name + "' chunk at byte " + std::to_string(at) + " declares " +
                           std::to_string(field) + " bytes, " + why;
        return m_layout;
    }

    // The entries of a LIST chunk: each must end inside its LIST. An entry's length added to the
    // bytes read before it can wrap around in a parser's 32-bit count, and an entry that runs past
    // its LIST sends libsndfile's parser on through the chunks after it for ever.
    std::string WalkList(std::int64_t at, std::int64_t end, Order order) {
        for (int n = 0; n < kMaxChunks && at + 8 <= end; ++n) {
            std::array<unsigned char, 8> header{};
            if (m_read(at, header.data(), header.size()) < header.size()) return "";
            const std::uint64_t field = Unsigned(header.data() + 4, 4, order);
            const std::int64_t entryEnd = at + 8 + static_cast<std::int64_t>(field);
            const bool pastFile = entryEnd > m_size;
            if (pastFile || entryEnd > end) {
                return "its LIST chunk's '" + Printable(header.data()) + "' entry at byte " +
                       std::to_string(at) + " declares " + std::to_string(field) +
                       " bytes, past the end of " +
                       (pastFile ? "the file (" + std::to_string(m_size) + " bytes)"
                                 : std::string("the LIST"));
            }
            at = Next(entryEnd, 2);
        }
        return "";
    }

    const ByteReader& m_read;
    std::int64_t m_size;
    bool m_stream;
    ContainerLayout m_layout;
};

ContainerLayout CheckAu(const ByteReader& read, std::int64_t size, bool stream, Order order) {
    ContainerLayout layout;
    layout.container = "AU";
    std::array<unsigned char, 12> header{};
    if (read(0, header.data(), header.size()) < header.size()) {
        layout.undecided = stream;
        return layout;
    }
    const auto offset = static_cast<std::int64_t>(Unsigned(header.data() + 4, 4, order));
    const std::uint64_t declared = Unsigned(header.data() + 8, 4, order);
    if (declared != kUnknownSize32) layout.declaredData = static_cast<std::int64_t>(declared);
    if (!stream && size >= 0) layout.presentData = std::max<std::int64_t>(0, size - offset);
    if (layout.declaredData > layout.presentData && layout.presentData >= 0) {
        layout.patchOffset = 8;
        layout.patch = Encoded(
            static_cast<std::uint64_t>(std::min<std::int64_t>(layout.presentData, kUnknownSize32 - 1)), 4,
            order);
    }
    return layout;
}

}  // namespace

ContainerLayout CheckContainer(const ByteReader& read, std::int64_t size, bool stream) {
    std::array<unsigned char, 40> head{};
    const std::size_t got = read(0, head.data(), head.size());
    const unsigned char* h = head.data();
    if (got >= 12 && (Is(h, "RIFF") || Is(h, "RIFX") || Is(h, "RF64") || Is(h, "BW64")) &&
        Is(h + 8, "WAVE")) {
        ChunkRules rules;
        rules.order = Is(h, "RIFX") ? Order::Big : Order::Little;
        rules.walkLists = true;
        return Walker(read, size, stream, Is(h, "RIFF") || Is(h, "RIFX") ? "WAV" : "RF64").Walk(rules);
    }
    if (got >= 40 && Is(h, "riff") && Is(h + 24, "wave")) {
        ChunkRules rules;
        rules.first = 40;
        rules.idBytes = 16;
        rules.sizeBytes = 8;
        rules.sizeCountsHeader = true;
        rules.align = 8;
        return Walker(read, size, stream, "W64").Walk(rules);
    }
    if (got >= 12 && Is(h, "FORM") && (Is(h + 8, "AIFF") || Is(h + 8, "AIFC"))) {
        ChunkRules rules;
        rules.order = Order::Big;
        rules.dataId = "SSND";
        rules.dataSkip = 8;
        return Walker(read, size, stream, "AIFF").Walk(rules);
    }
    if (got >= 8 && Is(h, "caff")) {
        ChunkRules rules;
        rules.first = 8;
        rules.sizeBytes = 8;
        rules.order = Order::Big;
        rules.align = 1;
        rules.dataSkip = 4;
        rules.patchShortData = true;
        return Walker(read, size, stream, "CAF").Walk(rules);
    }
    if (got >= 4 && (Is(h, ".snd") || Is(h, "dns."))) {
        return CheckAu(read, size, stream, Is(h, ".snd") ? Order::Big : Order::Little);
    }
    ContainerLayout other;
    // Too few bytes of a stream to tell what it is.
    other.undecided = stream && got < head.size() && static_cast<std::int64_t>(got) == size;
    return other;
}

std::string ShortDataOf(const ContainerLayout& layout) {
    if (layout.declaredData < 0 || layout.presentData < 0 || layout.declaredData <= layout.presentData)
        return "";
    return "shorter than its header says (" + std::to_string(layout.presentData) + " of the " +
           std::to_string(layout.declaredData) + " data bytes it declares)";
}

}  // namespace dtmf2

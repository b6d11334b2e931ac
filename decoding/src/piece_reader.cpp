#include "decoding/piece_reader.h"

#include <memory>
#include <new>

#include "audio/audio_input.h"

namespace dtmf2 {
namespace {

class PieceReader final : public dtmf::FrameReader {
public:
    explicit PieceReader(std::unique_ptr<AudioSource> source) : m_source(std::move(source)) {}

    // Fills the elements as the block reader fills a block: until the count or the end, a
    // failure coming with the elements read before it.
    std::size_t Read(std::int64_t firstFrame, std::int16_t* out, std::size_t count,
                     std::string& failure) override {
        if (firstFrame != m_frame) {
            if (!m_source->SeekFrame(firstFrame)) {
                failure = "seek failed";
                return 0;
            }
            m_frame = firstFrame;
        }
        std::size_t filled = 0;
        try {
            while (filled < count) {
                const std::size_t got = m_source->Read(out + filled, count - filled);
                if (got == 0) break;
                filled += got;
            }
        } catch (const InputError& error) {
            failure = error.what();
        } catch (const std::bad_alloc&) {
            failure = "out of memory";
        }
        m_frame += static_cast<std::int64_t>(filled) / m_source->Channels();
        // A frame left half read ends the input: no later read continues from it.
        if (static_cast<std::int64_t>(filled) % m_source->Channels() != 0) m_frame = -1;
        return filled;
    }

private:
    std::unique_ptr<AudioSource> m_source;
    std::int64_t m_frame = 0;
};

}  // namespace

dtmf::FrameReaderFactory PieceReaders(const std::string& path, std::int32_t channel) {
    return [path, channel](std::string& failure) -> std::unique_ptr<dtmf::FrameReader> {
        try {
            return std::make_unique<PieceReader>(OpenAudioFile(path, channel));
        } catch (const InputError& error) {
            failure = error.what();
        } catch (const std::bad_alloc&) {
            failure = "out of memory";
        }
        return nullptr;
    };
}

}  // namespace dtmf2

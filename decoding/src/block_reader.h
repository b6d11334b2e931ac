// Reads an input in blocks for the decoder: each call of Next on the calling thread, or, ahead,
// the next block on a thread of its own while the caller decodes the one before.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_input.h"

namespace dtmf2 {

class BlockReader {
public:
    // Reading ahead pays where reading costs as much as decoding: Ogg Vorbis and MP3 files,
    // whose samples libsndfile decodes as it reads, take 1.5 to 1.6 times as long without it on
    // two cores. Handing a block over costs about 10 us, though, as long as decoding 20 ms of
    // 8000 Hz audio: standard input's live blocks took 2.2 times as long read ahead. Shorter
    // blocks than this are read on the calling thread (bench/block_input_speed.sh).
    static constexpr std::size_t kLeastElementsAhead = std::size_t{1} << 14;

    // `ahead`: read on a thread of its own, where blocks hold at least kLeastElementsAhead.
    // Where no thread can be started, blocks are read on the calling thread as without it.
    BlockReader(AudioSource& source, std::size_t blockElements, bool ahead);
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // Replaces `block` with the next block and returns its length: 0 once the input has ended.
    // When reading failed part-way, the elements read so far come back with `failure` set, and
    // the next call returns 0. The buffer grows only as the input delivers, so that an input
    // claiming a high rate costs memory only once it holds that many samples.
    std::size_t Next(std::vector<std::int16_t>& block, std::string& failure);

private:
    struct Filled {
        std::vector<std::int16_t> samples;
        std::size_t count = 0;
        std::string failure;
        bool last = false;  // nothing follows it
    };

    void Fill(Filled& filled);
    void ReadAhead() noexcept;

    AudioSource& m_source;
    std::size_t m_blockElements;
    bool m_ended = false;  // the caller has had the last block

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Filled m_ready;            // read ahead and not yet taken
    bool m_readyFull = false;  // m_ready holds a block
    bool m_stop = false;       // the caller wants no more
    std::thread m_thread;
};

}  // namespace dtmf2

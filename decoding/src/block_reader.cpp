/*
 * Collects the source's short reads into blocks, either inside Next or on a thread running
 * ReadAhead. Both ways go through Fill, and only one thread ever runs it, so the source needs no
 * lock. When reading ahead, Next and ReadAhead trade whole buffers by swapping with m_ready under
 * m_mutex. m_readyFull says whose turn it is: ReadAhead sets it, Next clears it, and each waits on
 * m_changed for the other. A block marked last ends both sides.
 */
#include "block_reader.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace dtmf2 {
namespace {

constexpr std::size_t kFirstBlockElements = 4096;

}  // namespace

BlockReader::BlockReader(AudioSource& source, std::size_t blockElements, bool ahead)
    : m_source(source), m_blockElements(blockElements) {
    if (!ahead || blockElements < kLeastElementsAhead) return;
    try {
        // Started in the body, once every member the thread uses has been constructed.
        m_thread = std::thread([this] { ReadAhead(); });
    } catch (const std::system_error&) {
        // Read on the calling thread instead.
    }
}

BlockReader::~BlockReader() {
    if (!m_thread.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex: otherwise it could fall between the reader's test of m_stop and its
        // sleep, the wake-up would be lost and join would never return.
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void BlockReader::Fill(Filled& filled) {
    std::vector<std::int16_t>& block = filled.samples;
    filled.count = 0;
    filled.failure.clear();
    try {
        while (filled.count < m_blockElements) {
            if (filled.count == block.size()) {
                // Doubles up to the cap: for blocks of 10000 elements the sizes are 4096, 8192,
                // 10000.
                block.resize(std::min(m_blockElements, std::max(kFirstBlockElements, 2 * block.size())));
            }
            const std::size_t got = m_source.Read(block.data() + filled.count, block.size() - filled.count);
            if (got == 0) break;
            filled.count += got;
        }
    } catch (const InputError& error) {
        filled.failure = error.what();
    } catch (const std::bad_alloc&) {
        filled.failure = "out of memory";
    }
    // A short block is not yet the last: the next Fill, which reads nothing, marks the end.
    filled.last = filled.count == 0 || !filled.failure.empty();
}

void BlockReader::ReadAhead() noexcept {
    Filled next;
    for (;;) {
        try {
            Fill(next);
        } catch (const std::bad_alloc&) {
            // The failure's own text could not be kept.
            next.count = 0;
            next.last = true;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stop || !m_readyFull; });
        if (m_stop) return;
        std::swap(m_ready, next);
        m_readyFull = true;
        // Copied while locked, since Next may swap m_ready away as soon as the lock is released.
        const bool last = m_ready.last;
        lock.unlock();
        m_changed.notify_all();
        if (last) return;
    }
}

std::size_t BlockReader::Next(std::vector<std::int16_t>& block, std::string& failure) {
    if (m_ended) return 0;
    Filled taken;
    // Lends the caller's buffer to the reading, so its memory is reused. It comes back at its full
    // size, and only the returned count says how much of it is valid.
    taken.samples.swap(block);
    if (!m_thread.joinable()) {
        Fill(taken);
    } else {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_readyFull; });
        // The buffer given back is the one the reader fills next.
        std::swap(m_ready, taken);
        m_readyFull = false;
        lock.unlock();
        m_changed.notify_all();
    }
    block.swap(taken.samples);
    m_ended = taken.last;
    if (!taken.failure.empty()) failure = taken.failure;
    return taken.count;
}

}  // namespace dtmf2

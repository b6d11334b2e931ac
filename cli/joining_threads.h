// Worker threads for commands that process files in parallel.
#pragma once

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace dtmf2 {

// Worker threads that are joined however the scope is left, so that a failure to start one
// cannot leave the others running unjoined.
class JoiningThreads {
public:
    JoiningThreads() = default;
    ~JoiningThreads() {
        for (auto& thread : m_threads) thread.join();
    }
    JoiningThreads(const JoiningThreads&) = delete;
    JoiningThreads& operator=(const JoiningThreads&) = delete;

    // Starts up to `count` threads and returns how many started.
    template <typename Work>
    std::size_t Start(std::size_t count, const Work& work) {
        m_threads.reserve(count);
        for (std::size_t t = 0; t < count; ++t) {
            try {
                m_threads.emplace_back(work);
            } catch (const std::system_error&) {
                break;
            }
        }
        return m_threads.size();
    }

private:
    std::vector<std::thread> m_threads;
};

}  // namespace dtmf2

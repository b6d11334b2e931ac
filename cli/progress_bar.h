// A one-line progress bar on standard error, redrawn in place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>

namespace dtmf2 {

class ProgressBar {
public:
    ProgressBar(std::FILE* out, std::int64_t total);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Draw(std::int64_t done);
    // Removes the bar so that a message can take the line; the next Draw brings it back.
    void Clear();

private:
    std::FILE* m_out;
    std::int64_t m_total;
    int m_lastPercent = -1;
    bool m_shown = false;
};

// The bar of one thread and the lines another writes to the same terminal, taking turns: the
// lines go where the bar was, and the bar's next Draw puts it back below them, as a terminal's
// progress bars do for the lines printed while they run.
class SharedProgressBar {
public:
    // The first call makes the bar, for `total`.
    void Draw(std::FILE* out, std::int64_t total, std::int64_t done);
    void Clear();
    // Runs `write` with the bar cleared and kept away until it returns.
    template <typename Write>
    void Above(const Write& write) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bar) m_bar->Clear();
        write();
    }

private:
    std::mutex m_mutex;
    std::optional<ProgressBar> m_bar;
};

}  // namespace dtmf2

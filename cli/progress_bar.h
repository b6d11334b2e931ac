// A one-line progress bar on standard error, redrawn in place.
#pragma once

#include <cstdint>
#include <cstdio>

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

}  // namespace dtmf2

/*
 * Draws a one-line percentage bar that overwrites itself by carriage return and is wiped by Clear
 * or on destruction. SharedProgressBar guards one such bar, created on first use, with a mutex.
 */
#include "progress_bar.h"

#include <algorithm>
#include <string>

namespace dtmf2 {
namespace {
constexpr int kBarWidth = 40;
constexpr int kFullPercent = 100;
}  // namespace

// A total of at least 1 keeps the division in Draw defined for empty input.
ProgressBar::ProgressBar(std::FILE* out, std::int64_t total)
    : m_out(out), m_total(std::max<std::int64_t>(1, total)) {}

ProgressBar::~ProgressBar() { Clear(); }

void ProgressBar::Draw(std::int64_t done) {
    // For example, 75 of 200 gives 37 percent, which fills 14 of the 40 cells.
    const auto percent =
        static_cast<int>(std::clamp<std::int64_t>(done * kFullPercent / m_total, 0, kFullPercent));
    if (m_shown && percent == m_lastPercent) return;
    const int filled = percent * kBarWidth / kFullPercent;
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
    std::fprintf(m_out, "\rdtmf2: [%s] %3d%%", bar.c_str(), percent);
    std::fflush(m_out);
    m_lastPercent = percent;
    m_shown = true;
}

void ProgressBar::Clear() {
    if (!m_shown) return;
    // Blanks 56 columns, enough for the 54 drawn: 8 before the cells, 40 cells and 6 after.
    std::fprintf(m_out, "\r%*s\r", kBarWidth + 16, "");
    std::fflush(m_out);
    m_shown = false;
}

void SharedProgressBar::Draw(std::FILE* out, std::int64_t total, std::int64_t done) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The first call fixes the stream and total; later calls only pass on done.
    if (!m_bar) m_bar.emplace(out, total);
    m_bar->Draw(done);
}

void SharedProgressBar::Clear() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bar) m_bar->Clear();
}

}  // namespace dtmf2

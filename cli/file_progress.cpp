/*
 * Turns the reading of several inputs into one shared count of bytes done, each file weighted by
 * its size. MeasureInputs must run before sources start reporting, since the sizes and their total
 * are plain fields; only the two running counters are atomic. Each ProgressSource then adds its
 * declared length when built, moves its share as elements are done, and settles at its full size
 * when destroyed.
 */
#include "file_progress.h"

#include <sys/stat.h>

#include <algorithm>

namespace dtmf2 {
namespace {
constexpr double kMsPerSecond = 1000.0;
// Headers may declare any length; one file counts for at most this much, which is far more
// than the bar needs to decide and keeps the sum far from overflowing.
constexpr double kMaxDeclaredMs = 1e12;
}  // namespace

double FileProgress::DeclaredSeconds() const { return static_cast<double>(declaredMs.load()) / kMsPerSecond; }

void MeasureInputs(const std::vector<std::string>& paths, FileProgress& progress) {
    for (std::size_t i = 0; i < paths.size() && i < progress.fileBytes.size(); ++i) {
        struct stat status {};
        if (::stat(paths[i].c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
            progress.fileBytes[i] = status.st_size;
            progress.totalBytes += status.st_size;
        }
    }
}

ProgressSource::ProgressSource(AudioSource& inner, std::int64_t fileBytes, FileProgress& progress)
    : m_inner(inner), m_fileBytes(fileBytes), m_progress(progress) {
    const std::int64_t frames = inner.DeclaredFrames();
    if (frames > 0) {
        const double ms = static_cast<double>(frames) / inner.Rate() * kMsPerSecond;
        m_progress.declaredMs.fetch_add(static_cast<std::int64_t>(std::min(ms, kMaxDeclaredMs)));
        m_declaredElements = static_cast<double>(frames) * inner.Channels();
    }
}

ProgressSource::~ProgressSource() { Count(m_fileBytes); }

std::size_t ProgressSource::Read(std::int16_t* out, std::size_t count) {
    const std::size_t got = m_inner.Read(out, count);
    ElementsDone(static_cast<std::int64_t>(m_elements) + static_cast<std::int64_t>(got));
    return got;
}

// Takes the running total, not an increment. With 250 of 1000 declared elements done, a 4000-byte
// file counts for 1000 bytes. Without a declared length, nothing is counted until destruction.
void ProgressSource::ElementsDone(std::int64_t elements) {
    m_elements = static_cast<double>(elements);
    if (m_declaredElements > 0.0) {
        const double share = std::min(1.0, m_elements / m_declaredElements);
        Count(static_cast<std::int64_t>(share * static_cast<double>(m_fileBytes)));
    }
}

// Adds only the change since the last call, so repeating a total adds nothing and other files'
// shares stay intact.
void ProgressSource::Count(std::int64_t bytes) {
    m_progress.bytesDone.fetch_add(bytes - m_counted);
    m_counted = bytes;
}

}  // namespace dtmf2

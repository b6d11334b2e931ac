// How far the decoding of files has come, for the progress bar.
//
// Files are weighed by their size on disk and each counted by the share of its declared frames
// read. Sizes come from the file system, so no input is opened for this: a pipe or a FIFO can
// be read only once.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_input.h"

namespace dtmf2 {

struct FileProgress {
    explicit FileProgress(std::size_t files) : fileBytes(files, 0) {}

    // Seconds of audio the files opened so far declare.
    double DeclaredSeconds() const;

    std::vector<std::int64_t> fileBytes;  // 0 where the system does not know the size
    std::int64_t totalBytes = 0;
    std::atomic<std::int64_t> bytesDone{0};
    std::atomic<std::int64_t> declaredMs{0};
};

// Takes the sizes of the regular files among `paths`.
void MeasureInputs(const std::vector<std::string>& paths, FileProgress& progress);

// Passes a source on and tells the progress how far through its file it is; the whole file
// counts as done once this is destroyed.
class ProgressSource final : public AudioSource {
public:
    ProgressSource(AudioSource& inner, std::int64_t fileBytes, FileProgress& progress);
    ~ProgressSource() override;
    ProgressSource(const ProgressSource&) = delete;
    ProgressSource& operator=(const ProgressSource&) = delete;

    std::int32_t Rate() const override { return m_inner.Rate(); }
    std::int32_t Channels() const override { return m_inner.Channels(); }
    std::int64_t DeclaredFrames() const override { return m_inner.DeclaredFrames(); }
    std::string Note() const override { return m_inner.Note(); }
    std::size_t Read(std::int16_t* out, std::size_t count) override;
    // For a file decoded in pieces, whose reads go past this source: how many of its elements are done.
    void ElementsDone(std::int64_t elements);

private:
    void Count(std::int64_t bytes);

    AudioSource& m_inner;
    std::int64_t m_fileBytes;
    FileProgress& m_progress;
    double m_declaredElements = 0.0;
    double m_elements = 0.0;
    std::int64_t m_counted = 0;
};

}  // namespace dtmf2

// Where the pieces of a split decoding lie, and the detectors that decode them: each starts
// before its piece, at a frame where every grid of its pipeline begins a period as it does at
// frame 0, so that from there on it can reach the state of the detector started at frame 0.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dtmf/split_decoding.h"
#include "common/mode_detector.h"

namespace dtmf::detail {

struct PlannedPiece {
    std::int64_t begin = 0;  // the piece's first frame
    std::int64_t end = 0;    // one past its last; the last piece runs to the input's end
    std::int64_t start = 0;  // where its detector starts: begin less the warm-up, on the grid
    // Where its detector's analysis starts: the literal mode's recogniser converts nothing before
    // it; `start` elsewhere.
    std::int64_t keepFrom = 0;
};

class PiecePlan {
public:
    // Empty (no pieces) when the settings are not a detector's or the blocks not whole frames.
    explicit PiecePlan(const SplitSettings& settings);

    const std::vector<PlannedPiece>& Pieces() const noexcept { return m_pieces; }
    std::int64_t BlockFrames() const noexcept { return m_blockFrames; }
    std::int32_t Channels() const noexcept { return m_settings.channels; }
    // Frames between the sync points a piece offers: whole blocks, at least a quarter second.
    std::int64_t SnapshotSpacing() const noexcept { return m_snapshotSpacing; }
    // The single-threaded detector of `piece`; throws std::bad_alloc.
    std::unique_ptr<ModeDetector> MakeDetector(const PlannedPiece& piece) const;

private:
    DetectorSettings m_settings;  // one thread, values as the detector settles them
    std::int64_t m_blockFrames = 0;
    std::int64_t m_snapshotSpacing = 0;
    std::vector<PlannedPiece> m_pieces;
};

}  // namespace dtmf::detail

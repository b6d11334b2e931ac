#include "piece_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "literal_detector.h"
#include "verified_detector.h"

namespace dtmf::detail {
namespace {

// Enough pieces that the threads stay busy to the end, few enough that the warm-ups cost little.
constexpr std::int64_t kPiecesPerThread = 4;
// A chosen piece is at least this many warm-ups long.
constexpr std::int64_t kMinPieceWarmUps = 4;
// The literal mode's recogniser keeps a window and the held run; a block before the piece, and
// at least this long, lets the windows of a quiet stretch decide alike.
constexpr double kLiteralWarmUpSeconds = 0.5;
constexpr double kMinSnapshotSpacingSeconds = 0.25;

std::int64_t RoundUp(std::int64_t value, std::int64_t unit) { return (value + unit - 1) / unit * unit; }

bool ValidSettings(const DetectorSettings& settings) {
    if (settings.channels != 1 && settings.channels != 2) return false;
    if (settings.rate < 1) return false;
    return settings.mode == DetectorMode::Literal || settings.rate <= kMaxDetectorRate;
}

}  // namespace

PiecePlan::PiecePlan(const SplitSettings& split) : m_settings(split.detector) {
    m_settings.threads = 1;
    if (!ValidSettings(m_settings) || split.blockElements <= 0) return;
    if (split.blockElements % m_settings.channels != 0) return;
    m_blockFrames = split.blockElements / m_settings.channels;
    const bool literal = m_settings.mode == DetectorMode::Literal;
    const std::int64_t grid = literal ? m_blockFrames : VerifiedDetector::StartGrid(m_settings);
    const std::int64_t warmUp =
        literal ? RoundUp(std::max<std::int64_t>(1, std::llround(kLiteralWarmUpSeconds * m_settings.rate)),
                          m_blockFrames)
                : VerifiedDetector::WarmUpFrames(m_settings);
    m_snapshotSpacing = RoundUp(
        std::max<std::int64_t>(1, std::llround(kMinSnapshotSpacingSeconds * m_settings.rate)), m_blockFrames);

    std::int64_t pieceFrames = split.pieceFrames;
    if (pieceFrames <= 0) {
        const std::int64_t threads = std::max<std::int32_t>(1, split.detector.threads);
        pieceFrames = std::max((split.frames + kPiecesPerThread * threads - 1) / (kPiecesPerThread * threads),
                               kMinPieceWarmUps * warmUp);
    }
    pieceFrames = RoundUp(std::max<std::int64_t>(1, pieceFrames), m_blockFrames);
    // An input too short for two pieces (or of unknown length) is one piece, from frame 0 on.
    for (std::int64_t begin = 0; begin == 0 || begin < split.frames; begin += pieceFrames) {
        PlannedPiece piece;
        piece.begin = begin;
        piece.end = begin + pieceFrames;
        piece.start = std::max<std::int64_t>(0, begin - warmUp) / grid * grid;
        // A piece whose detector would start at frame 0 could only repeat the first one's work.
        if (begin > 0 && piece.start == 0) {
            m_pieces.back().end = piece.end;
            continue;
        }
        m_pieces.push_back(piece);
    }
    m_pieces.back().end = std::numeric_limits<std::int64_t>::max();
}

std::unique_ptr<ModeDetector> PiecePlan::MakeDetector(const PlannedPiece& piece) const {
    DetectorSettings settings = m_settings;
    if (settings.mode == DetectorMode::Literal) {
        return std::make_unique<LiteralDetector>(settings, piece.start / m_blockFrames,
                                                 m_blockFrames * settings.channels);
    }
    return std::make_unique<VerifiedDetector>(settings, piece.start);
}

}  // namespace dtmf::detail

#include "piece_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "literal/literal_detector.h"
#include "verified/input_rate/input_rate_detector.h"

namespace dtmf::detail {
namespace {

// The typical chosen piece: a share of the input that leaves each thread about this many.
constexpr std::int64_t kTypicalPiecesPerThread = 4;
// Each chosen piece takes this share of what is left for one thread, so that the pieces shrink
// towards the end and the threads run out of work at nearly the same time. In the verified mode
// the last ones are a quarter of the typical piece, few enough that their warm-ups cost little; a
// literal piece's warm-up is so short that the last ones are only as long as the least piece, and
// the threads run out of work within one such piece of each other.
constexpr std::int64_t kLeftSharesPerThread = 2;
constexpr std::int64_t kLastPieceFraction = 4;
// A chosen piece is at least this many warm-ups long (and a whole number of blocks).
constexpr std::int64_t kMinPieceWarmUps = 4;
// The literal mode's recogniser keeps a window and the held run: this much before the piece lets
// the windows of a quiet stretch decide alike, and a press that began before it end. Its detector
// starts at the block boundary before, but its recogniser converts only these frames of that block.
constexpr double kLiteralWarmUpSeconds = 0.5;
constexpr double kMinSnapshotSpacingSeconds = 0.25;

std::int64_t CeilDiv(std::int64_t value, std::int64_t unit) { return (value + unit - 1) / unit; }
std::int64_t RoundUp(std::int64_t value, std::int64_t unit) { return CeilDiv(value, unit) * unit; }

bool ValidSettings(const DetectorSettings& settings) {
    if (settings.channels != 1 && settings.channels != 2) return false;
    if (settings.rate < 1) return false;
    return settings.mode == DetectorMode::Literal || settings.rate <= kMaxInputRate;
}

}  // namespace

PiecePlan::PiecePlan(const SplitSettings& split) : m_settings(split.detector) {
    m_settings.threads = 1;
    if (!ValidSettings(m_settings) || split.blockElements <= 0) return;
    if (split.blockElements % m_settings.channels != 0) return;
    m_blockFrames = split.blockElements / m_settings.channels;
    const bool literal = m_settings.mode == DetectorMode::Literal;
    const std::int64_t grid = literal ? m_blockFrames : InputRateDetector::StartGrid(m_settings);
    const std::int64_t warmUp =
        literal ? std::max<std::int64_t>(1, std::llround(kLiteralWarmUpSeconds * m_settings.rate))
                : InputRateDetector::WarmUpFrames(m_settings);
    m_snapshotSpacing = RoundUp(
        std::max<std::int64_t>(1, std::llround(kMinSnapshotSpacingSeconds * m_settings.rate)), m_blockFrames);

    // Given pieces are all of one length; chosen ones shrink from a share of the input to `least`.
    const bool chosen = split.pieceFrames <= 0;
    const std::int64_t threads = std::max<std::int32_t>(1, split.detector.threads);
    const std::int64_t typical =
        std::max(CeilDiv(split.frames, kTypicalPiecesPerThread * threads), kMinPieceWarmUps * warmUp);
    const std::int64_t given = RoundUp(std::max<std::int64_t>(1, split.pieceFrames), m_blockFrames);
    // A verified piece's detector starts on its grid, up to a grid period before the warm-up: the
    // last pieces stay four such warm-ups long, or else they cost more than they balance.
    const std::int64_t longestWarmUp = literal ? warmUp : warmUp + grid;
    const std::int64_t lastPiece = literal ? 0 : CeilDiv(typical, kLastPieceFraction);
    const std::int64_t least =
        RoundUp(std::min(typical, std::max(lastPiece, kMinPieceWarmUps * longestWarmUp)), m_blockFrames);
    // An input too short for two pieces (or of unknown length) is one piece, from frame 0 on.
    for (std::int64_t begin = 0, length = given; begin == 0 || begin < split.frames; begin += length) {
        if (chosen) {
            const std::int64_t left = split.frames - begin;
            length = std::max(least, RoundUp(CeilDiv(left, kLeftSharesPerThread * threads), m_blockFrames));
            // A remainder too short to be worth its warm-up goes with the piece before it.
            if (left - length < least / 2) length = std::max<std::int64_t>(left, 1);
        }
        PlannedPiece piece;
        piece.begin = begin;
        piece.end = begin + length;
        piece.keepFrom = std::max<std::int64_t>(0, begin - warmUp);
        piece.start = piece.keepFrom / grid * grid;
        if (!literal) piece.keepFrom = piece.start;
        // A piece whose detector would analyse from frame 0 could only repeat the first one's work.
        if (begin > 0 && piece.keepFrom == 0) {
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
                                                 m_blockFrames * settings.channels, piece.keepFrom);
    }
    return std::make_unique<InputRateDetector>(settings, piece.start);
}

}  // namespace dtmf::detail

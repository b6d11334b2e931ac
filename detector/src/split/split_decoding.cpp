// The pieces of a split decoding and how they are joined.
//
// Piece i's detector starts before the piece (PiecePlan) and, once inside it, records its state
// at a few block boundaries: its sync points. The detector of the piece before, having decoded
// its own piece, goes on past its end and compares its state with the next piece's at each of
// those points. The detector of piece 0 is the in-order detector; a detector whose state equals
// it at a point gives the same presses as it from there on (ModeDetector::RecordState), so it
// is the in-order detector from that point, and the chain goes on through it. Presses are taken
// from each detector of the chain for the pushes after the point it was joined at, up to the
// point it handed on at.
//
// A detector past every sync point of the next piece without a match goes on through that piece
// and compares with the one after: once it is known to be in the chain it drops the piece it
// passed, and until then it waits, so that tones throughout cost one pass more, not one pass
// per piece. No thread ever blocks on another piece: a detector that needs sync points not yet
// recorded, or waits to be known, leaves its thread and is taken up again when they are there.
//
// Why states are compared rather than a memory bound assumed: the stages remember for very
// different and input-dependent times (the gain 0.1 s, the press checks 5 s of audio, a held
// press its first window for as long as it lasts, the pacer the phase of its pushes until the
// next press moves it), so a bound would hold only with conditions on the audio that are as much
// state as the state itself. A record holds every member that a stage's later output reads,
// positions absolute, floats by their bits; equal records are therefore equal states, and a
// join is made only where that has been seen. Each stage lists every member it has once, as
// state or not (common/state_members.h), and its record is made from that list, so a member
// cannot be added without being placed on one side; the split tests and the fuzz target's twin
// compare every press with the in-order decoding, which a member wrongly left out would fail.
#include "dtmf/split_decoding.h"

#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "piece_plan.h"
#include "common/state_record.h"

namespace dtmf {
namespace {

using detail::ModeDetector;
using detail::PiecePlan;
using detail::PlannedPiece;
using detail::StateRecord;

// Sync points a piece offers: enough to pass a press or two held over the first of them.
constexpr std::size_t kSyncPointsPerPiece = 8;
// The frame at which Finish reports: after every push.
constexpr std::int64_t kAtFinish = std::numeric_limits<std::int64_t>::max();

struct SyncPoint {
    std::int64_t frame = 0;
    StateRecord state;
};

struct EmittedPress {
    std::int64_t frame = 0;  // where the push that completed it ended
    KeyPress press;
};

enum class Outcome { Open, Joined, Ended };
// What a piece's thread does next: go on, leave the piece to be taken up again, or let it go.
enum class Step { Go, Wait, Done };

struct PieceJob {
    PlannedPiece plan;

    // Shared, under the run's lock.
    bool dropped = false;  // the chain passed it: nothing of it is used
    bool paused = false;   // past the next piece's sync points, not yet known to be in the chain
    std::vector<SyncPoint> syncPoints;
    bool syncPointsClosed = false;
    std::vector<std::size_t> waiters;  // pieces waiting for its next sync point
    std::vector<EmittedPress> presses;
    Outcome outcome = Outcome::Open;
    std::int64_t joinedAt = 0;  // Joined: the frame at which `next` took over
    std::size_t next = 0;       // the piece it compares with, then the one it handed on to
    SplitOutcome ending;        // Ended: how its input ended

    // The thread that runs it only.
    std::unique_ptr<ModeDetector> detector;
    std::unique_ptr<FrameReader> reader;
    std::int64_t position = 0;  // frames pushed, from the input's first
    std::int64_t elements = 0;
    std::size_t compared = 0;  // sync points of `next` passed
    std::vector<std::int16_t> block;
    std::vector<KeyPress> completed;
    StateRecord record;
};

class SplitRun {
public:
    SplitRun(const FrameReaderFactory& readers, const PiecePlan& plan) : m_readers(readers), m_plan(plan) {
        for (std::size_t i = 0; i < plan.Pieces().size(); ++i) {
            m_jobs.push_back(std::make_unique<PieceJob>());
            m_jobs.back()->plan = plan.Pieces()[i];
            m_jobs.back()->next = i + 1;
        }
    }

    SplitOutcome Run(std::int32_t threads, const std::function<void(const KeyPress&)>& onPress,
                     const std::function<void(std::int64_t)>& onProgress) {
        struct Joiner {
            SplitRun& run;
            std::vector<std::thread> threads;
            ~Joiner() {
                {
                    const std::lock_guard<std::mutex> lock(run.m_mutex);
                    run.m_stop = true;
                }
                run.m_work.notify_all();
                for (std::thread& thread : threads) thread.join();
            }
        } joiner{*this, {}};
        for (std::int32_t t = 0; t < std::max(1, threads); ++t)
            joiner.threads.emplace_back([this] { Work(); });
        return Collect(onPress, onProgress);
    }

private:
    SplitOutcome Collect(const std::function<void(const KeyPress&)>& onPress,
                         const std::function<void(std::int64_t)>& onProgress) {
        std::size_t piece = 0;
        std::int32_t joins = 0;
        std::int64_t after = std::numeric_limits<std::int64_t>::min();
        std::size_t taken = 0;
        std::vector<KeyPress> ready;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (std::uint64_t seen = 0;;) {
            seen = m_version;
            ready.clear();
            bool ended = false;
            SplitOutcome outcome;
            for (;;) {
                PieceJob& job = *m_jobs[piece];
                for (; taken < job.presses.size(); ++taken) {
                    if (job.presses[taken].frame > after) ready.push_back(job.presses[taken].press);
                }
                if (job.outcome == Outcome::Joined) {
                    after = job.joinedAt;
                    piece = job.next;
                    taken = 0;
                    ++joins;
                    continue;
                }
                if (job.outcome == Outcome::Ended) {
                    ended = true;
                    outcome = job.ending;
                    outcome.joins = joins;
                }
                break;
            }
            const std::int64_t progress = m_progressElements;
            lock.unlock();
            for (const KeyPress& press : ready) {
                if (onPress) onPress(press);
            }
            if (onProgress) onProgress(progress);
            if (ended) return outcome;
            lock.lock();
            m_changed.wait(lock, [&] { return m_version != seen; });
        }
    }

    void Work() noexcept {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (m_stop) return;
            std::size_t piece = 0;
            if (!m_ready.empty()) {
                piece = m_ready.front();
                m_ready.pop_front();
            } else if (m_nextPiece < m_jobs.size()) {
                piece = m_nextPiece++;
                if (m_jobs[piece]->dropped) continue;
            } else {
                m_work.wait(lock);
                continue;
            }
            lock.unlock();
            Advance(piece);
            lock.lock();
        }
    }

    // Runs piece `index` until it ends, hands on, or must wait; the lock is not held on entry.
    void Advance(std::size_t index) noexcept {
        PieceJob& job = *m_jobs[index];
        try {
            Step step = job.detector ? Step::Go : Open(index);
            while (step == Step::Go) {
                step = Compare(index);
                if (step == Step::Go) step = Push(index);
            }
            if (step == Step::Wait) return;
        } catch (...) {
            // Memory ran out (or a reader threw): the in-order detector would have stopped here too.
            const std::lock_guard<std::mutex> lock(m_mutex);
            SplitOutcome ending;
            ending.status = DetectorStatus::OutOfMemory;
            ending.elements = job.elements;
            End(index, ending);
        }
        // Nothing of the piece is needed any more but its presses and sync points.
        job.detector.reset();
        job.reader.reset();
        job.block = {};
    }

    Step Open(std::size_t index) {
        PieceJob& job = *m_jobs[index];
        job.detector = m_plan.MakeDetector(job.plan);
        job.position = job.plan.start;
        job.elements = job.plan.start * m_plan.Channels();
        std::string failure;
        job.reader = m_readers(failure);
        if (job.reader) return Step::Go;
        const std::lock_guard<std::mutex> lock(m_mutex);
        SplitOutcome ending;
        ending.failure = failure.empty() ? "cannot be read again" : failure;
        ending.elements = job.elements;
        End(index, ending);
        return Step::Done;
    }

    // Past its own piece, compares with the sync points of the next piece that lie where it
    // stands.
    Step Compare(std::size_t index) {
        PieceJob& job = *m_jobs[index];
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop || job.dropped) return Step::Done;
        if (job.position < job.plan.end) return Step::Go;
        while (job.next < m_jobs.size()) {
            PieceJob& next = *m_jobs[job.next];
            if (next.dropped) {
                ++job.next;
                job.compared = 0;
                continue;
            }
            while (job.compared < next.syncPoints.size() &&
                   next.syncPoints[job.compared].frame < job.position) {
                ++job.compared;
            }
            if (job.compared < next.syncPoints.size()) {
                const SyncPoint& point = next.syncPoints[job.compared];
                if (point.frame > job.position) return Step::Go;
                ++job.compared;
                job.record.Clear();
                job.detector->RecordState(job.record);
                if (job.record == point.state) {
                    job.outcome = Outcome::Joined;
                    job.joinedAt = job.position;
                    CloseSyncPoints(job);
                    FollowChain();
                    return Step::Done;
                }
                continue;
            }
            if (!next.syncPointsClosed) {
                next.waiters.push_back(index);
                return Step::Wait;
            }
            // Past every sync point of the next piece: only a detector known to be in the chain
            // may leave that piece behind.
            if (index != m_head) {
                job.paused = true;
                return Step::Wait;
            }
            next.dropped = true;
            CloseSyncPoints(next);
            ++job.next;
            job.compared = 0;
        }
        return Step::Go;
    }

    // Pushes the input up to the next block boundary.
    Step Push(std::size_t index) {
        PieceJob& job = *m_jobs[index];
        const std::int64_t blockFrames = m_plan.BlockFrames();
        const std::int64_t channels = m_plan.Channels();
        const std::int64_t boundary = (job.position / blockFrames + 1) * blockFrames;
        const auto wanted = static_cast<std::size_t>((boundary - job.position) * channels);
        job.block.resize(wanted);
        std::string failure;
        const std::size_t got = job.reader->Read(job.position, job.block.data(), wanted, failure);
        job.completed.clear();
        const DetectorStatus status =
            got > 0 ? job.detector->Push(job.block.data(), got, job.completed) : DetectorStatus::Ok;
        const bool ended = got < wanted || status != DetectorStatus::Ok;
        if (status == DetectorStatus::Ok) job.elements += static_cast<std::int64_t>(got);
        const std::int64_t before = job.position;
        job.position = boundary;
        std::vector<KeyPress> finished;
        if (ended) job.detector->Finish(finished);

        const std::lock_guard<std::mutex> lock(m_mutex);
        for (const KeyPress& press : job.completed) job.presses.push_back(EmittedPress{boundary, press});
        const std::int64_t ownFrom = std::max(before, index == 0 ? 0 : job.plan.begin);
        const std::int64_t ownTo = std::min(before + static_cast<std::int64_t>(got) / channels, job.plan.end);
        if (ownTo > ownFrom) m_progressElements += (ownTo - ownFrom) * channels;
        if (ended) {
            for (const KeyPress& press : finished) job.presses.push_back(EmittedPress{kAtFinish, press});
            SplitOutcome ending;
            ending.status = status;
            if (status != DetectorStatus::Ok) ending.failedBlockElements = static_cast<std::int64_t>(got);
            ending.failure = failure;
            ending.elements = job.elements;
            End(index, ending);
            return Step::Done;
        }
        if (index > 0 && !job.syncPointsClosed) {
            if (job.position >= job.plan.end || job.syncPoints.size() >= kSyncPointsPerPiece) {
                CloseSyncPoints(job);
            } else if (job.position >= job.plan.begin &&
                       (job.syncPoints.empty() ||
                        job.position - job.syncPoints.back().frame >= m_plan.SnapshotSpacing())) {
                SyncPoint point;
                point.frame = job.position;
                job.detector->RecordState(point.state);
                job.syncPoints.push_back(std::move(point));
                Wake(job);
            }
        }
        Changed();
        return Step::Go;
    }

    // The following run under the lock.
    void End(std::size_t index, const SplitOutcome& ending) {
        PieceJob& job = *m_jobs[index];
        job.outcome = Outcome::Ended;
        job.ending = ending;
        CloseSyncPoints(job);
        Changed();
    }

    void CloseSyncPoints(PieceJob& job) {
        job.syncPointsClosed = true;
        Wake(job);
    }

    void Wake(PieceJob& job) {
        for (const std::size_t waiter : job.waiters) m_ready.push_back(waiter);
        job.waiters.clear();
        m_work.notify_all();
    }

    // The chain's head is the detector known to be the in-order one; it moves on at each join.
    void FollowChain() {
        while (m_jobs[m_head]->outcome == Outcome::Joined) m_head = m_jobs[m_head]->next;
        PieceJob& head = *m_jobs[m_head];
        if (head.paused) {
            head.paused = false;
            m_ready.push_back(m_head);
            m_work.notify_all();
        }
        Changed();
    }

    void Changed() {
        ++m_version;
        m_changed.notify_all();
    }

    const FrameReaderFactory& m_readers;
    const PiecePlan& m_plan;
    std::vector<std::unique_ptr<PieceJob>> m_jobs;

    std::mutex m_mutex;
    std::condition_variable m_work;     // a piece is ready to run, or the run stops
    std::condition_variable m_changed;  // presses, progress or the chain moved
    std::deque<std::size_t> m_ready;
    std::size_t m_nextPiece = 0;
    std::size_t m_head = 0;
    std::uint64_t m_version = 0;
    std::int64_t m_progressElements = 0;
    bool m_stop = false;
};

}  // namespace

bool SplitWorthwhile(const SplitSettings& settings) noexcept {
    if (settings.detector.threads < 2) return false;
    try {
        return detail::PiecePlan(settings).Pieces().size() >= 2;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

SplitOutcome DecodeSplit(const FrameReaderFactory& readers, const SplitSettings& settings,
                         const std::function<void(const KeyPress&)>& onPress,
                         const std::function<void(std::int64_t)>& onProgress) {
    const PiecePlan plan(settings);
    if (plan.Pieces().empty()) {
        SplitOutcome outcome;
        outcome.status = DetectorStatus::InvalidSettings;
        return outcome;
    }
    SplitRun run(readers, plan);
    return run.Run(settings.detector.threads, onPress, onProgress);
}

}  // namespace dtmf

// Runs of windows that hold one key, with gaps of a few windows bridged: a codec's lost frame
// or a level dip inside a press leaves it one run. A short run of another key inside a run is
// noise in that press and is dropped.
#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "dtmf/symbol.h"
#include "common/state_members.h"

namespace dtmf::detail {

struct HopRun {
    SymbolCode code = kNoSymbol;
    std::int64_t first = 0;  // first and last window holding the key
    std::int64_t last = 0;
    std::int64_t longestFirst = 0;  // the longest unbroken piece
    std::int64_t longestLast = 0;
    std::int64_t closed = 0;  // the window at which the run was known to be over

    template <class Self>
    static auto StateMembers(Self& self) {
        return std::tie(self.code, self.first, self.last, self.longestFirst, self.longestLast, self.closed);
    }
};

class CandidateRuns {
public:
    // `maxGap`: windows without the key a run bridges.
    explicit CandidateRuns(std::int64_t maxGap) : m_maxGap(maxGap) {}
    std::int64_t MaxGap() const noexcept { return m_maxGap; }

    // Takes window `index`'s key (kNoSymbol for none); appends the runs it closes.
    void Take(std::int64_t index, SymbolCode code, std::vector<HopRun>& closed);
    // Closes every open run at window `index`.
    void Finish(std::int64_t index, std::vector<HopRun>& closed);

private:
    friend struct StateAccess;

    struct Open {
        HopRun run;
        std::int64_t pieceFirst = 0;

        template <class Self>
        static auto StateMembers(Self& self) {
            return std::tie(self.run, self.pieceFirst);
        }
    };
    template <class Self>
    static auto StateMembers(Self& self) {
        return std::tie(self.m_open);
    }
    // From the settings.
    template <class Self>
    static auto OtherMembers(Self& self) {
        return std::tie(self.m_maxGap);
    }

    void Close(std::size_t at, std::int64_t index, std::vector<HopRun>& closed);

    std::int64_t m_maxGap;
    std::vector<Open> m_open;  // in the order they opened
};

}  // namespace dtmf::detail

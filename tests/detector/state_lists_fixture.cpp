// A stage whose member `m_added` is in neither of its lists unless STATE_LISTS_COMPLETE is set:
// built without it, this file must not compile (the CTest entries in CMakeLists.txt).
#include <cstdint>
#include <tuple>
#include <vector>

#include "common/state_record.h"

namespace dtmf::detail {

class FixtureStage {
public:
    void Take(float value) {
        m_scratch.push_back(value);
        m_sum += value;
        m_added = !m_added;
        m_scratch.clear();
    }

private:
    friend struct StateAccess;
    template <class Self>
    static auto StateMembers(Self& self) {
        return std::tie(self.m_sum);
    }
    template <class Self>
    static auto OtherMembers(Self& self) {
#ifdef STATE_LISTS_COMPLETE
        return std::tie(self.m_scratch, self.m_added);
#else
        return std::tie(self.m_scratch);
#endif
    }

    float m_sum = 0.0f;
    std::vector<float> m_scratch;
    bool m_added = false;
};

std::size_t RecordedBytes(float value) {
    FixtureStage stage;
    stage.Take(value);
    StateRecord record;
    record.AddState(stage);
    return record.Size();
}

}  // namespace dtmf::detail

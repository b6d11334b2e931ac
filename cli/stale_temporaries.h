// The temporaries a redaction writes beside its target carry the process that made them, so that
// those of a run that was killed (SIGKILL, a crash, a power cut) are known for what they are and
// removed by the next run on that target, and those of a run still going are left alone.
#pragma once

#include <string>

namespace dtmf2 {

// The mkstemp pattern for a temporary beside `target` (a path with links resolved).
std::string TemporaryPattern(const std::string& target);

// Removes the temporaries beside `target` whose process is gone; returns how many.
int RemoveStaleTemporaries(const std::string& target);

}  // namespace dtmf2

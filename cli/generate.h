// `dtmf2 generate`: writes DTMF keys to an audio file.
#pragma once

#include "options.h"

namespace dtmf2 {

// Returns the exit status. Throws UsageError for settings that cannot make the tones.
int RunGenerate(const GenerateOptions& options);

}  // namespace dtmf2

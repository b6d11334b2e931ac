// `dtmf2 decode`: decodes files in parallel, or raw standard input live.
#pragma once

#include "options.h"

namespace dtmf2 {

// Returns the exit status.
int RunDecode(const DecodeOptions& options);

}  // namespace dtmf2

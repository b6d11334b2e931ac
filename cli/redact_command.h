// `dtmf2 redact`: key presses cut out of recordings, or out of a live raw stream.
#pragma once

#include <string>

#include "options.h"

namespace dtmf2 {

// Where a redacted copy of `input` goes under --suffix: the suffix goes before the extension.
std::string SuffixedName(const std::string& input, const std::string& suffix);

int RunRedact(const RedactOptions& options);

}  // namespace dtmf2

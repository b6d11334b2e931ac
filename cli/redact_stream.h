// The live filter: raw 16-bit samples from standard input, redacted, to standard output.
#pragma once

#include "options.h"
#include "redact_file.h"
#include "redact_report.h"

namespace dtmf2 {

// Spans go to `printer` as they are written. Returns the exit status.
int RedactStandardInput(const RedactOptions& options, const RedactChoices& choices, RedactPrinter& printer);

}  // namespace dtmf2

// The report of `dtmf2 redact`: the spans removed from each input, in text, CSV or JSON. Keys
// appear only when asked for: the report must not tell what the redaction hides.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "options.h"
#include "redact_file.h"

namespace dtmf2 {

class RedactPrinter {
public:
    virtual ~RedactPrinter() = default;
    virtual void Begin() {}
    // A span of a live stream, as soon as it has been written.
    virtual void LiveSpan(const std::string& /*name*/, const RedactedSpanSeconds& /*span*/) {}
    // A finished input; `live`: its spans already went through LiveSpan.
    virtual void File(const RedactResult& result, bool live) = 0;
    virtual void End() {}
};

// `showNames`: text lines begin with the input's name (when there are several inputs).
std::unique_ptr<RedactPrinter> MakeRedactPrinter(OutputFormat format, bool showKeys, bool showNames,
                                                 std::FILE* out);

}  // namespace dtmf2

// Result printers for text, JSON and CSV.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "decoding/decoder.h"
#include "options.h"

namespace dtmf2 {

struct FileResult {
    std::string name;
    bool ok = false;
    std::string error;     // when !ok
    bool partial = false;  // when !ok: decoding began, and `decoded` holds the keys found before the error
    std::string note;      // worth telling on standard error, but no failure
    bool skipped = false;  // found below a folder and no audio file: passed over, `error` says why
    DecodeResult decoded;
};

class ResultPrinter {
public:
    virtual ~ResultPrinter() = default;
    virtual void Begin() {}
    // A key that has just ended in a live input; false when the format holds keys back to the end.
    virtual bool PrintsLive() const { return false; }
    // Whether each live key ends a line of its own, so that other lines on a terminal (the
    // progress bar) can come between two keys; the key string grows one line.
    virtual bool LiveKeysEndLines() const { return false; }
    // Written once Flush is called, so that a stretch of keys costs one write.
    virtual void LiveKey(const std::string& /*name*/, const KeyEvent& /*event*/) {}
    virtual void Flush() {}
    // A finished input; `live` says whether its keys already went through LiveKey.
    virtual void File(const FileResult& result, bool live) = 0;
    virtual void End() {}
};

// `showNames`: text output prefixes each line with the file name (when there are several inputs).
std::unique_ptr<ResultPrinter> MakePrinter(OutputFormat format, bool events, bool showNames, std::FILE* out);

}  // namespace dtmf2

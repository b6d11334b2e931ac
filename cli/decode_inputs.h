// The inputs of `dtmf2 decode`: the names given, those of --files-from, and with --recursive the
// files below each folder among them.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace dtmf2 {

struct DecodeInput {
    std::string path;
    // Why the input cannot be decoded, known before it is opened (a folder without --recursive,
    // one that could not be read); empty otherwise.
    std::string error;
    // Found below a folder rather than named: one that holds no audio is passed over.
    bool found = false;
};

// The inputs in order: each name as given, a folder with --recursive replaced by the files
// below it in the byte order of their paths. `notes` gets what is worth telling on standard
// error (a folder with no files). Throws UsageError when the --files-from list cannot be read.
std::vector<DecodeInput> ListDecodeInputs(const DecodeOptions& options, std::vector<std::string>& notes);

// The names of a --files-from list, one per line (lines of blanks only left out) or, with
// `nullSeparated`, ended by NUL bytes (empty names left out).
std::vector<std::string> SplitFileList(const std::string& text, bool nullSeparated);

}  // namespace dtmf2

// The --help and --version texts.
#pragma once

#include <string>

namespace dtmf2 {

// "" for the overview, "decode" or "generate" for one command; empty result for an unknown topic.
std::string HelpText(const std::string& topic);
std::string VersionText();

}  // namespace dtmf2

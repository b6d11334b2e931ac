// A capture file copied record by record (pcap's records, pcapng's blocks), with bytes of chosen
// packets' data overwritten and chosen packets left out; everything else byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace dtmf::capture {

struct BytePatch {
    std::size_t offset = 0;  // in the packet's captured data
    std::vector<unsigned char> bytes;
};

struct CopyPlan {
    std::map<std::int64_t, std::vector<BytePatch>> patches;  // by packet, counted from 0
    std::set<std::int64_t> dropped;
};

// False with `error` set when the file cannot be walked (a structure libpcap read but this does
// not, a write that failed); the output is then incomplete and the caller removes it. `changed`:
// the packets whose bytes the patches changed (a patch may write what was there).
bool CopyCapture(const std::string& input, const std::string& output, const CopyPlan& plan,
                 std::int64_t& changed, std::string& error);

}  // namespace dtmf::capture

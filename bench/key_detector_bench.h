// Throughput of KeyDetector::Push in its two modes over streamed recordings.
#pragma once

namespace dtmf_bench {

// Registers one benchmark per recording format and detector mode.
void RegisterKeyDetectorBenchmarks();

}  // namespace dtmf_bench

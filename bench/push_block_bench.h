// Throughput of RecognizerCore::PushBlock over streamed recordings.
#pragma once

namespace dtmf_bench {

// Registers one benchmark per recording, input format, block size, Quality and
// analysis mode.
void RegisterPushBlockBenchmarks();

// Registers one benchmark per input format, block size and conversion.
void RegisterConvertBenchmarks();

}  // namespace dtmf_bench

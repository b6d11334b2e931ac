#include <benchmark/benchmark.h>

#include "push_block_bench.h"

int main(int argc, char** argv) {
    dtmf_bench::RegisterPushBlockBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

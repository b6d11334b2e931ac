#include <cstring>

#include <benchmark/benchmark.h>

#include "key_detector_bench.h"
#include "push_block_bench.h"
#include "dtmf/vector_width.h"

// --baseline_vectors runs the engine's fast paths without the vector instructions it
// would choose at run time, for a side-by-side comparison of the two.
int main(int argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--baseline_vectors") == 0) {
            dtmf::detail::SetVectorWidth(dtmf::detail::VectorWidth::Baseline);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    dtmf_bench::RegisterPushBlockBenchmarks();
    dtmf_bench::RegisterConvertBenchmarks();
    dtmf_bench::RegisterKeyDetectorBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

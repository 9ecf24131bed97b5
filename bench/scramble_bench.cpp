/*
 * Times ScrambleInPlace with the build key over 1 KiB, 1 MiB and 64 MiB buffers, and reports
 * throughput. Each iteration scrambles the output of the previous one.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "build_config.h"
#include "core/scramble.h"

static void BM_Descramble(benchmark::State& state) {
    std::vector<unsigned char> data(static_cast<std::size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        updrift::ScrambleInPlace(data.data(), data.size(), updrift::build::kScrambleKey);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Descramble)->Arg(1 << 10)->Arg(1 << 20)->Arg(64 << 20);

BENCHMARK_MAIN();

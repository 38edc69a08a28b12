// The machine's memory floor for an engine's line: the plainest passes that
// read the same input and write a byte per pixel through a table. An engine's
// figure is read as a ratio to these, measured in the same run.
#include <numeric>

#include "engine_bench.h"

namespace sontra52::testing {
namespace {

// One byte in, one table byte out: the floor of the one-plane engines.
void BM_FloorOneByteTable(benchmark::State& state) {
    const std::vector<std::vector<uint8_t>> rows = BenchRows(kPhoto, 1);
    std::vector<uint8_t> table(256), out(kBenchLine);
    std::iota(table.begin(), table.end(), uint8_t{7});
    uint32_t row = 0;
    for (auto _ : state) {
        const uint8_t* in = rows[row++ % rows.size()].data();
        benchmark::DoNotOptimize(in);
        for (int32_t i = 0; i < kBenchLine; ++i) out[i] = table[in[i]];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchLine);
}
BENCHMARK(BM_FloorOneByteTable);

// Three bytes in, one table byte out: the floor of the colour engines.
void BM_FloorThreeBytesToOne(benchmark::State& state) {
    const std::vector<std::vector<uint8_t>> rows = BenchRows(kPhoto, 3);
    std::vector<uint8_t> table(768), out(kBenchLine);
    std::iota(table.begin(), table.end(), uint8_t{7});
    uint32_t row = 0;
    for (auto _ : state) {
        const uint8_t* in = rows[row++ % rows.size()].data();
        benchmark::DoNotOptimize(in);
        for (int32_t i = 0; i < kBenchLine; ++i) out[i] = table[in[3 * i] + in[3 * i + 1] + in[3 * i + 2]];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchLine);
}
BENCHMARK(BM_FloorThreeBytesToOne);

}  // namespace
}  // namespace sontra52::testing

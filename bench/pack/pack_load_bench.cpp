// Loading a pack of N empty blocks: the time per block stays flat as N grows
// (the duplicate check is a hash lookup, not a scan of the blocks so far).
#include <benchmark/benchmark.h>

#include "pack/pack.h"

namespace {

void BM_ParsePack(benchmark::State& state) {
    sontra52::tools::Pack pack;
    pack.blocks.resize(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < pack.blocks.size(); ++i) pack.blocks[i].id = static_cast<int32_t>(i);
    const std::vector<uint8_t> bytes = sontra52::tools::SerializePack(pack);
    for (auto _ : state) {
        sontra52::tools::Pack parsed;
        std::string error;
        benchmark::DoNotOptimize(sontra52::tools::ParsePack(bytes.data(), bytes.size(), &parsed, &error));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParsePack)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

// Cost of the colour-matching sequence a host runs per job: CmNew, the
// profile index, a six-ink colour table on a 9-point grid with the user's
// enhancements baked in, CmGetLut and CmDelete.
#include <benchmark/benchmark.h>

#include "engine_fixture.h"
#include "host_driver.h"
#include "resource_builders.h"

namespace sontra52::testing {
namespace {

void BM_ColourMatchingSequence(benchmark::State& state) {
    const PrintMode mode = EngineMode(1, 4, 720, 720, 4000);
    const BlockStore store = StandardStore(mode, 6);
    ResourceTableBuilder resources;
    ColorSettings settings{};
    settings.brightness = 12;
    settings.contrast = -18;
    settings.saturation = 25;
    settings.resources = resources.Table();
    for (auto _ : state) {
        CmInstance* cm = nullptr;
        int32_t next = 0;
        int32_t rc = ::CmNew(&settings, &mode, 0, &next, &cm);
        while (rc == SONTRA52_OK && next != SONTRA52_NO_MORE_RESOURCES)
            rc = ::CmSetResource(cm, store.Find(next), &next);
        benchmark::DoNotOptimize(::CmGetLut(cm));
        if (rc != SONTRA52_OK) state.SkipWithError("colour matching failed");
        ::CmDelete(cm);
    }
}
BENCHMARK(BM_ColourMatchingSequence);

}  // namespace
}  // namespace sontra52::testing

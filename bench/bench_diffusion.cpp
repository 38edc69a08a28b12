// Throughput of the error-diffusion engines over one 4,000-pixel line, with
// production-like tables (see SetProductionTables) and a photo-like line:
// a ramp with noise, so every kernel and both light inks get work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "diffusion_fixture.h"
#include "engines/engines.h"

namespace sontra52::testing {
namespace {

constexpr int32_t kLine = 4000;

// An inkSet of 0 means one channel in and one plane out; any other value means three channels in
// and six planes out. The fixture, its tables and the source line are made before the timed loop,
// so their cost stays out of the figures.
void RunLines(benchmark::State& state, Engine engine, int32_t inkSet, int32_t xResolution, int32_t yResolution) {
    EngineFixture fixture(EngineMode(1, inkSet, xResolution, yResolution, kLine), 1, 1);
    SetProductionTables(fixture);
    const int32_t channels = inkSet == 0 ? 1 : 3, planes = inkSet == 0 ? 1 : 6;
    std::mt19937 random(52);
    std::vector<uint8_t> source(static_cast<std::size_t>(kLine * channels));
    for (std::size_t i = 0; i < source.size(); ++i) {
        // Position is counted per pixel, not per byte, so the channels of a pixel share one ramp
        // value: pixel 2000 gives 255 * 2000 / 4000 = 127. The noise adds -20 to 20 and the clamp
        // keeps the sum in 0 to 254, so 255 never appears in the line.
        const int32_t ramp = static_cast<int32_t>(255 * (i / channels) / kLine);
        source[i] = static_cast<uint8_t>(std::clamp(ramp + static_cast<int32_t>(random() % 41) - 20, 0, 254));
    }
    DiffusionPlanes output(planes, kLine / 8 + 1, 0);
    uint32_t row = 0;
    for (auto _ : state) {
        const int32_t result =
            engine(&fixture.instance, source.data(), output.Destination(), output.stride, 0, kLine, 0, 0, row++, 0, 0);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    // Counts pixels, not channel bytes, so gray and colour runs compare directly.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLine);
    state.counters["pixels/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLine, benchmark::Counter::kIsRate);
}

void BM_ErrorDiffuseOnePlane(benchmark::State& s) { RunLines(s, ErrorDiffuseOnePlane, 0, 720, 720); }
void BM_ErrorDiffuseOnePlane1440(benchmark::State& s) { RunLines(s, ErrorDiffuseOnePlane1440, 0, 1440, 720); }
void BM_ErrorDiffuseSixPlanes(benchmark::State& s) { RunLines(s, ErrorDiffuseSixPlanes, 4, 720, 720); }
void BM_ErrorDiffuseSixPlanes1440(benchmark::State& s) { RunLines(s, ErrorDiffuseSixPlanes1440, 4, 1440, 720); }

BENCHMARK(BM_ErrorDiffuseOnePlane);
BENCHMARK(BM_ErrorDiffuseOnePlane1440);
BENCHMARK(BM_ErrorDiffuseSixPlanes);
BENCHMARK(BM_ErrorDiffuseSixPlanes1440);

}  // namespace
}  // namespace sontra52::testing

// Throughput of the threshold-dither engines over one 4,000-pixel line, with
// tables shaped as the halftone setup makes them: a shuffled 64 x 64 matrix,
// a linear dot-count ramp, and for six planes a grid step on 32 breakpoints.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "engine_fixture.h"
#include "engines/engines.h"

namespace sontra52::testing {
namespace {

constexpr int32_t kLine = 4000;
constexpr int32_t kSide = 64;

EngineFixture MakeFixture(int32_t halftoneMethod, int32_t inkSet, int32_t tableBytes, int32_t inputStep) {
    EngineFixture fixture(EngineMode(halftoneMethod, inkSet, 720, 720, kLine, inputStep), kSide, kSide);
    std::mt19937 random(52);
    std::shuffle(fixture.matrix.begin(), fixture.matrix.end(), random);
    const int32_t cells = fixture.instance.matrixCells;
    // Integer share of the cells, where the + 80 before the division by 200 rounds up from a
    // fraction of 0.6. With 4,096 cells, 0 gives 0, 128 gives (411206 + 80) / 200 = 2056 and 255
    // gives 4,096; the largest product, 208,896,000, still fits in 32 bits.
    for (int32_t i = 0; i < 256; ++i) fixture.dotCount[i] = (200 * cells * i / 255 + 80) / 200;
    fixture.table.resize(static_cast<std::size_t>(tableBytes));
    for (uint8_t& b : fixture.table) b = static_cast<uint8_t>(random() % 128);  // lightish inks
    SetBreakpointGridStep(fixture);
    fixture.instance.lut.points0 = 32;
    // Bind runs after the resize of table, which can move the vector's storage.
    fixture.Bind();
    return fixture;
}

// A smooth gradient, as photographs mostly are: neighbours share nodes.
std::vector<uint8_t> Gradient(int32_t valueBytes, int32_t values) {
    std::vector<uint8_t> source(static_cast<std::size_t>(valueBytes * values));
    // Channel c climbs by (c + 1) / 16 per value and wraps at 256, so the channels drift apart:
    // value 100 holds 6, 12 and 18.
    for (int32_t i = 0; i < values; ++i)
        for (int32_t c = 0; c < valueBytes; ++c)
            source[static_cast<std::size_t>(i * valueBytes + c)] = static_cast<uint8_t>((i * (c + 1) / 16) & 255);
    return source;
}

void RunLine(benchmark::State& state, Engine engine, EngineFixture& fixture, int32_t valueBytes, int32_t planes) {
    // Holds 8,000 values for a 4,000-pixel line, because BM_DitherOnePlane also runs with an
    // inputStep of -1, which needs the longer row.
    const std::vector<uint8_t> source = Gradient(valueBytes, 2 * kLine);
    std::vector<uint8_t> output(static_cast<std::size_t>(planes) * (kLine / 8 + 1));
    uint32_t row = 0;
    // Each iteration feeds the same source line; only the row number moves on.
    for (auto _ : state) {
        const int32_t result =
            engine(&fixture.instance, source.data(), output.data(), kLine / 8 + 1, 0, kLine, 0, 0, row++, 0, 0);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLine);
    state.counters["pixels/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLine, benchmark::Counter::kIsRate);
}

void BM_DitherOnePlane(benchmark::State& state) {
    // A table size of 0 leaves fixture.table empty, so the random fill in MakeFixture does nothing
    // here.
    EngineFixture fixture = MakeFixture(3, 0, 0, static_cast<int32_t>(state.range(0)));
    RunLine(state, DitherOnePlane, fixture, 1, 1);
}
BENCHMARK(BM_DitherOnePlane)->Arg(0)->Arg(1)->Arg(-1)->ArgName("inputStep");

void BM_DitherFourPlanes(benchmark::State& state) {
    EngineFixture fixture = MakeFixture(0, 4, 8 * 4, static_cast<int32_t>(state.range(0)));
    RunLine(state, DitherFourPlanes, fixture, 3, 4);
}
BENCHMARK(BM_DitherFourPlanes)->Arg(0)->Arg(1)->ArgName("inputStep");

void BM_DitherSixPlanes(benchmark::State& state) {
    // 32 * 32 * 32 nodes of six bytes make 196,608 bytes, against 32 bytes for the four-plane run.
    EngineFixture fixture = MakeFixture(3, 4, 32 * 32 * 32 * 6, static_cast<int32_t>(state.range(0)));
    RunLine(state, DitherSixPlanes, fixture, 3, 6);
}
BENCHMARK(BM_DitherSixPlanes)->Arg(0)->Arg(1)->ArgName("inputStep");

}  // namespace
}  // namespace sontra52::testing

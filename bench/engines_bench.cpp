// Every engine over 4,000-pixel lines of a photo-like image and of flat
// patches, on the reference and on the fastest path this CPU has (and for
// the dither engines, on their SSE4.1 paths too). Dither
// engines get tables shaped as the halftone setup makes them (a shuffled
// 64 x 64 matrix, a linear dot-count ramp, a grid step on 32 breakpoints);
// diffusion engines get production-like tables (SetProductionTables).
#include <algorithm>
#include <random>

#include "diffusion_fixture.h"
#include "engine_bench.h"

namespace sontra52::testing {
namespace {

constexpr int32_t kSide = 64;

EngineFixture DitherFixture(int32_t halftoneMethod, int32_t inkSet, int32_t tableBytes) {
    EngineFixture fixture(EngineMode(halftoneMethod, inkSet, 720, 720, kBenchLine), kSide, kSide);
    std::mt19937 random(52);
    std::shuffle(fixture.matrix.begin(), fixture.matrix.end(), random);
    const int32_t cells = fixture.instance.matrixCells;
    for (int32_t i = 0; i < 256; ++i) fixture.dotCount[i] = (200 * cells * i / 255 + 80) / 200;
    fixture.table.resize(static_cast<std::size_t>(tableBytes));
    for (uint8_t& b : fixture.table) b = static_cast<uint8_t>(random() % 128);  // lightish inks
    SetBreakpointGridStep(fixture);
    fixture.instance.lut.points0 = 32;
    fixture.Bind();
    return fixture;
}

void BM_DitherOnePlane(benchmark::State& state) {
    EngineFixture fixture = DitherFixture(3, 0, 0);
    RunEngineLines(state, sontra52::DitherOnePlane, fixture, 1, 1);
}
BENCHMARK(BM_DitherOnePlane)->Apply(InputsAndPathsWithSse41);

void BM_DitherFourPlanes(benchmark::State& state) {
    EngineFixture fixture = DitherFixture(0, 4, 8 * 4);
    RunEngineLines(state, sontra52::DitherFourPlanes, fixture, 4, 3);
}
BENCHMARK(BM_DitherFourPlanes)->Apply(InputsAndPathsWithSse41);

void BM_DitherSixPlanes(benchmark::State& state) {
    EngineFixture fixture = DitherFixture(3, 4, 32 * 32 * 32 * 6);
    RunEngineLines(state, sontra52::DitherSixPlanes, fixture, 6, 3);
}
BENCHMARK(BM_DitherSixPlanes)->Apply(InputsAndPathsWithSse41);

// The six-plane dither as a CPU without AVX-512 runs it (the AVX2 path at
// its own level), on a CPU that would otherwise take the faster path. The
// copy of the tables costs under 1 % of a line.
void DitherSixPlanesAtAvx2(const EngineTables& tables, const EngineRun& run, RunHistory& history) {
    EngineTables atAvx2 = tables;
    if (atAvx2.path > CodePath::kAvx2) atAvx2.path = CodePath::kAvx2;
    sontra52::DitherSixPlanes(atAvx2, run, history);
}
void BM_DitherSixPlanesAvx2Path(benchmark::State& state) {
    EngineFixture fixture = DitherFixture(3, 4, 32 * 32 * 32 * 6);
    RunEngineLines(state, DitherSixPlanesAtAvx2, fixture, 6, 3);
}
BENCHMARK(BM_DitherSixPlanesAvx2Path)->ArgNames({"input", "fast"})->Args({kPhoto, kFastPath})->Args({kFlat, kFastPath});

void RunDiffusion(benchmark::State& state, sontra52::Engine engine, int32_t inkSet, int32_t xResolution,
                  int32_t yResolution) {
    EngineFixture fixture(EngineMode(1, inkSet, xResolution, yResolution, kBenchLine), 1, 1);
    SetProductionTables(fixture);
    RunEngineLines(state, engine, fixture, inkSet == 0 ? 1 : 6, inkSet == 0 ? 1 : 3);
}

void BM_ErrorDiffuseOnePlane(benchmark::State& s) { RunDiffusion(s, sontra52::ErrorDiffuseOnePlane, 0, 720, 720); }
void BM_ErrorDiffuseOnePlane1440(benchmark::State& s) {
    RunDiffusion(s, sontra52::ErrorDiffuseOnePlane1440, 0, 1440, 720);
}
void BM_ErrorDiffuseSixPlanes(benchmark::State& s) { RunDiffusion(s, sontra52::ErrorDiffuseSixPlanes, 4, 720, 720); }
void BM_ErrorDiffuseSixPlanes1440(benchmark::State& s) {
    RunDiffusion(s, sontra52::ErrorDiffuseSixPlanes1440, 4, 1440, 720);
}
// The diffusion engines have an AVX-512 and an AVX2 path: both beside the reference.
BENCHMARK(BM_ErrorDiffuseOnePlane)->Apply(InputsAndPathsWithAvx2);
BENCHMARK(BM_ErrorDiffuseOnePlane1440)->Apply(InputsAndPathsWithAvx2);
BENCHMARK(BM_ErrorDiffuseSixPlanes)->Apply(InputsAndPathsWithAvx2);
BENCHMARK(BM_ErrorDiffuseSixPlanes1440)->Apply(InputsAndPathsWithAvx2);

}  // namespace
}  // namespace sontra52::testing

// Cost of building a halftone instance: the 32 x 32 x 32 resampling of a
// six-channel colour table alone (reference and fast path), and the whole three-block sequence for
// colour error diffusion (resampling, light-ink separation, matrix tables).
#include <benchmark/benchmark.h>

#include <vector>

#include "halftone/grid_lookup.h"
#include "halftone/halftone_instance.h"
#include "halftone_blocks.h"

namespace sontra52::testing {
namespace {

// A colour-matching result on a 17-point grid with six channels.
struct SourceTable {
    std::vector<uint8_t> nodes;
    CmLut lut{};
    SourceTable() {
        constexpr int32_t kPoints = 17;
        lut.channels = 6;
        lut.points0 = lut.points1 = lut.points2 = kPoints;
        for (int32_t k = 0; k < kPoints; ++k) {
            const auto v = static_cast<uint8_t>(k == kPoints - 1 ? 255 : 16 * k);
            lut.axis0[k] = lut.axis1[k] = lut.axis2[k] = v;
        }
        nodes.resize(kPoints * kPoints * kPoints * 6);
        for (size_t i = 0; i < nodes.size(); ++i) nodes[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
        lut.table = nodes.data();
        lut.tableBlock = nodes.data();  // held by the caller, as colour matching holds its own
        lut.densityLow = 250;
        lut.densityHigh = 100;
        lut.halftoneId = 1;
    }
};

void BM_Resample32Cube(benchmark::State& state) {
    const SourceTable source;
    CmLut target = source.lut;
    const std::vector<uint8_t> axis = EvenGridAxis();
    target.points0 = target.points1 = target.points2 = 32;
    for (int32_t k = 0; k < 32; ++k) target.axis0[k] = target.axis1[k] = target.axis2[k] = axis[k];
    std::vector<uint8_t> out(32 * 32 * 32 * 6);
    target.table = out.data();
    const bool separate = state.range(0) != 0;
    const CodePath path = state.range(1) != 0 ? ChooseCodePath() : CodePath::kReference;
    state.SetLabel(path == CodePath::kReference ? "reference" : "sse4.1 form");
    for (auto _ : state) {
        ResampleOnPath(source.lut, target, separate, path);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 32 * 32 * 32);
}
// separate (light-ink separation), fast (the machine's code path, else the reference)
BENCHMARK(BM_Resample32Cube)->ArgNames({"separate", "fast"})->ArgsProduct({{0, 1}, {0, 1}});

void BM_ColourErrorDiffusionSetup(benchmark::State& state) {
    const SourceTable source;
    PrintMode mode{};
    mode.halftoneMethod = 1;
    mode.sourceFormat = 1;
    mode.inkSet = 4;
    mode.xResolution = mode.yResolution = 720;
    mode.lineWidth = 4000;
    const std::vector<uint8_t> ids = IdListBlock({2, 3});
    const std::vector<uint8_t> grid = GridBlock(EvenGridAxis());
    const std::vector<uint8_t> matrix = MatrixBlock(64, 64);
    for (auto _ : state) {
        HalftoneInstance* h = nullptr;
        int32_t next = 0;
        int32_t rc = sontra52::HalftoneNew(&mode, &source.lut, 0, &next, &h);
        for (const std::vector<uint8_t>* block : {&ids, &grid, &matrix}) {
            if (rc == SONTRA52_OK) rc = sontra52::HalftoneSetResource(h, {block->data(), kUnknownSize}, &next);
        }
        if (rc != SONTRA52_OK) state.SkipWithError("setup failed");
        sontra52::HalftoneDelete(h);
    }
}
BENCHMARK(BM_ColourErrorDiffusionSetup);

}  // namespace
}  // namespace sontra52::testing

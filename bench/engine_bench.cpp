/*
 * Generates repeatable input rows and times one engine on them. RunEngineLines takes the input
 * kind and code path from the benchmark's two arguments, builds the engine tables once, overrides
 * their path, then feeds one row per iteration. The argument sets at the end supply those two
 * values in the same order, input first.
 */
#include "engine_bench.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "engines/code_path.h"
#include "halftone/engine_tables_setup.h"

namespace sontra52::testing {

std::vector<std::vector<uint8_t>> BenchRows(BenchInput input, int32_t valueBytes, int32_t rows) {
    std::mt19937 noise(52);
    std::vector<std::vector<uint8_t>> out(static_cast<std::size_t>(rows));
    const int32_t values = 2 * kBenchLine;
    for (int32_t y = 0; y < rows; ++y) {
        std::vector<uint8_t>& row = out[static_cast<std::size_t>(y)];
        row.resize(static_cast<std::size_t>(values * valueBytes));
        for (int32_t x = 0; x < values; ++x) {
            for (int32_t c = 0; c < valueBytes; ++c) {
                int32_t v;
                if (input == kPhoto) {
                    // Successive rows sample the wave 8 steps apart, and the c terms shift it per
                    // channel. The ramp gives 0 to 127, the wave up to 60 either way around 64 and
                    // the noise -12 to 12, so a sum can leave 0 to 254 and needs the clamp below.
                    const double wave = std::sin((x + 97.0 * c) / 170.0) * std::cos((y * 8 + 41.0 * c) / 85.0);
                    v = static_cast<int32_t>(0.5 * 255.0 * (x % kBenchLine) / kBenchLine + 60.0 * wave + 64.0) +
                        static_cast<int32_t>(noise() % 25) - 12;
                } else {
                    const int32_t patch = x / 500;  // eight patches per line
                    // Patch 3 gives 131, 222 and 73 for the three channels; y plays no part, so
                    // all flat rows are equal.
                    v = (patch * 37 + c * 91 + 20) % 240;
                }
                row[static_cast<std::size_t>(x * valueBytes + c)] = static_cast<uint8_t>(std::clamp(v, 0, 254));
            }
        }
    }
    return out;
}

void RunEngineLines(benchmark::State& state, sontra52::Engine engine, EngineFixture& fixture, int32_t planes,
                    int32_t valueBytes) {
    const auto input = static_cast<BenchInput>(state.range(0));
    const auto path = static_cast<BenchPath>(state.range(1));
    const std::vector<std::vector<uint8_t>> rows = BenchRows(input, valueBytes);
    BuildEngineTables(&fixture.instance);
    EngineTables& tables = fixture.instance.engineTables;
    const CodePath fastest = SupportedCodePath();
    // Set after BuildEngineTables, so the build cannot overwrite it. A request for SSE4.1 on a CPU
    // below that level falls back to the fastest path it has.
    tables.path = path == kReferencePath                              ? CodePath::kReference
                  : path == kSse41Path && fastest >= CodePath::kSse41 ? CodePath::kSse41
                                                                      : fastest;
    const int32_t stride = kBenchLine / 8 + 1;
    std::vector<uint8_t> output(static_cast<std::size_t>(planes * stride));
    uint32_t row = 0;
    for (auto _ : state) {
        // The row number keeps counting while the 16 input rows repeat: row 17 reads rows[1]
        // again.
        const EngineRun run{rows[row % rows.size()].data(), output.data(), stride, 0, kBenchLine, 0, row};
        engine(tables, run, fixture.instance.history);
        ++row;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchLine);
    // Names the path really used, which after a fallback differs from the one requested.
    state.SetLabel(std::string(input == kPhoto ? "photo " : "flat ") + CodePathName(tables.path));
}

void InputsAndPaths(benchmark::internal::Benchmark* b) {
    b->ArgNames({"input", "fast"});
    for (int32_t input : {kPhoto, kFlat})
        for (int32_t path : {kReferencePath, kFastPath}) b->Args({input, path});
}

void InputsAndPathsWithSse41(benchmark::internal::Benchmark* b) {
    InputsAndPaths(b);
    for (int32_t input : {kPhoto, kFlat}) b->Args({input, kSse41Path});
}

}  // namespace sontra52::testing

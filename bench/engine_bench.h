// Shared pieces of the engine benchmarks: 4,000-pixel lines of a photo-like
// image and of flat patches, and a loop that runs one engine on them with the
// engine tables built once, on the code path a benchmark argument names.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine_fixture.h"
#include "engines/engines.h"

namespace sontra52::testing {

constexpr int32_t kBenchLine = 4000;

// Benchmark arguments: the input, and the code path (the fastest, or SSE4.1
// where the CPU has it, for the engines with a path of that level).
enum BenchInput : int32_t { kPhoto, kFlat };
enum BenchPath : int32_t { kReferencePath, kFastPath, kSse41Path };

// Rows of a photo-like image (smooth waves and a ramp with some noise, so
// neighbours share nodes and every kernel gets work) or of flat patches (a
// few wide areas of one value each); valueBytes 1 for gray, 3 for colour.
// Each row holds enough values for inputStep -1.
std::vector<std::vector<uint8_t>> BenchRows(BenchInput input, int32_t valueBytes, int32_t rows = 16);

// Runs engine over the rows, one line per iteration, and reports pixels/s.
void RunEngineLines(benchmark::State& state, sontra52::Engine engine, EngineFixture& fixture, int32_t planes,
                    int32_t valueBytes);

// The argument sets: {input, path} for every input and path.
void InputsAndPaths(benchmark::internal::Benchmark* b);

// The same with the SSE4.1 path beside the others.
void InputsAndPathsWithSse41(benchmark::internal::Benchmark* b);

}  // namespace sontra52::testing

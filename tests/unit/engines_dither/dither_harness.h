// Shared pieces of the dither-engine tests: output planes with a bit reader,
// a source buffer that faults on any read past its end, and fixtures for the
// three engines with tables small enough to reason about.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine_fixture.h"
#include "engines/engines.h"
#include "guarded_source.h"

namespace sontra52::testing {

// Output planes, one after the other, planeStride bytes apart.
struct Planes {
    int32_t stride;
    int32_t count;
    std::vector<uint8_t> bytes;

    Planes(int32_t planeCount, int32_t planeStride, uint8_t fill = 0)
        : stride(planeStride), count(planeCount), bytes(static_cast<std::size_t>(planeCount * planeStride), fill) {}

    uint8_t* Plane(int32_t k) { return bytes.data() + k * stride; }
    uint8_t Byte(int32_t k, int32_t index) const { return bytes[static_cast<std::size_t>(k * stride + index)]; }
    // Bit position p of plane k, most significant bit first.
    bool Bit(int32_t k, int64_t p) const { return ((Byte(k, static_cast<int32_t>(p / 8)) >> (7 - p % 8)) & 1) != 0; }
    // The planes that hold a dot at bit position p, as a mask (bit k = plane k).
    uint32_t DotsAt(int64_t p) const;
};

// Runs one engine call with the reserved arguments 0, writing from byte
// firstByte of each plane on.
int32_t RunEngine(Engine engine, EngineFixture& fixture, const void* source, Planes& planes, int32_t bitOffset,
                  uint32_t count, uint32_t start, uint32_t row, int32_t firstByte = 0);

// A 64 x 64 matrix holding 0 .. 4,095 in row-major order (the fixture's
// default), so a pixel's matrix value is row x 64 + column. Line width 256.
constexpr int32_t kMatrixSide = 64;
constexpr int32_t kCells = kMatrixSide * kMatrixSide;
constexpr int32_t kLineWidth = 256;

// One-plane instance; halftoneMethod 3 (full input) or 0 (two-level).
EngineFixture OnePlaneFixture(int32_t halftoneMethod = 3, int32_t inputStep = 0);
// Four-plane instance: eight corner nodes of four zero levels, zero counts.
EngineFixture FourPlaneFixture(int32_t inputStep = 0);
// Six-plane instance: 32 x 32 x 32 nodes of six zero levels, zero counts, and
// a grid step that puts level v on node v / 8 with weight 255, so a pixel's
// node never depends on the matrix unless a test changes the grid step.
EngineFixture SixPlaneFixture(int32_t inputStep = 0);

uint8_t* FourPlaneNode(EngineFixture& fixture, uint32_t node);
uint8_t* SixPlaneNode(EngineFixture& fixture, int32_t x, int32_t y, int32_t z);

// Pixel value repeated for count pixels (one byte or a triple).
std::vector<uint8_t> Repeat(const std::vector<uint8_t>& pixel, uint32_t count);

// For a uniform colour pixel, the planes with a dot at each matrix value
// 0 .. 4,095 of phase A: pairedRuns runs each matrix row as one 64-pixel run
// (the pair loop); otherwise each pixel is a run of its own (the odd last pixel).
std::vector<uint32_t> DotsByMatrixValue(Engine engine, EngineFixture& fixture, const std::vector<uint8_t>& pixel,
                                        bool pairedRuns);

}  // namespace sontra52::testing

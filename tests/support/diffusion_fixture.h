// Fixtures for the error-diffusion engines: a gray and a colour instance with
// hand-set tables, output planes that show untouched bytes, and a set of
// plausible production-like tables for page-sized runs and benchmarks.
#pragma once

#include <cstdint>
#include <vector>

#include "engine_fixture.h"
#include "engines/engines.h"

namespace sontra52::testing {

// Output planes of one run, pre-filled with a marker byte.
struct DiffusionPlanes {
    DiffusionPlanes(int32_t planes, int32_t bytesPerPlane, uint8_t fill = 0xA5);
    uint8_t* Destination() { return bytes.data(); }
    bool Bit(int32_t plane, int64_t position) const;  // position counted from bit 7 of the first byte
    std::vector<uint8_t> Plane(int32_t plane) const;

    int32_t stride;
    std::vector<uint8_t> bytes;
};

// A gray error-diffusion instance: LevelTable[i] = i (a source byte is its own
// level), thresholds 128, dot values 255, a 1 x 1 matrix holding 0 unless a
// test replaces it.
struct GrayDiffusion : EngineFixture {
    GrayDiffusion(int32_t xResolution, int32_t yResolution, int32_t lineWidth, int32_t inputStep = 0);
    void SetKernelLevels(int32_t l0, int32_t l1, int32_t l2, int32_t l3);
    void SetMatrix(int32_t width, int32_t height, const std::vector<int32_t>& values);
    int32_t& Cell(int32_t column) { return errorLineA[static_cast<std::size_t>(column + kErrorLineGuard)]; }
};

// A colour error-diffusion instance with a 32 x 32 x 32 table of zero nodes.
// GridStepTable[b] = (b / 8, 255), so on every axis source byte b picks node
// b / 8 whatever the dither value (255 is never <= the even dither value).
// Dot counts and thresholds start at 0; the matrix is one row of 64 zeros.
struct ColourDiffusion : EngineFixture {
    static constexpr int32_t kPoints = 32;
    ColourDiffusion(int32_t xResolution, int32_t yResolution, int32_t lineWidth, int32_t inputStep = 0);
    // Amounts in node order: dark 1, light 1, dark 2, light 2, single, black.
    void SetNode(int32_t i0, int32_t i1, int32_t i2, const std::vector<uint8_t>& amounts);
    void FillNodes(const std::vector<uint8_t>& amounts);
    void SetKernelLevels(int32_t l0, int32_t l1, int32_t l2, int32_t l3);
    void SetMatrix(int32_t width, int32_t height, const std::vector<int32_t>& values);
    int32_t& CellA(int32_t column) { return errorLineA[static_cast<std::size_t>(column + kErrorLineGuard)]; }
    int32_t& CellB(int32_t column) { return errorLineB[static_cast<std::size_t>(column + kErrorLineGuard)]; }
};

// Production-like tables: dot values on the parabola for densities (250, 100),
// the matching thresholds and dot counts, a 64 x 64 ordered matrix, the kernel
// levels of the resolution, and for colour an evenly spaced 32-point grid with
// a synthetic ink table whose light and dark inks are balanced.
void SetProductionTables(EngineFixture& fixture);

// The cells of columns 0 .. lineWidth - 1 of an error line, without the guards.
std::vector<int32_t> Columns(const std::vector<int32_t>& line);

// Calls engine with the arguments that do not vary in the tests.
int32_t RunDiffusion(Engine engine, EngineFixture& fixture, const void* source, DiffusionPlanes& planes, uint32_t count,
                     uint32_t start, uint32_t row, int32_t bitOffset = 0);

}  // namespace sontra52::testing

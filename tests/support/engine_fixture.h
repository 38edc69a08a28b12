// A halftone instance whose tables a test sets by hand, so an engine can be
// exercised without the setup sequence. Call Bind() after changing a vector's
// size; the slots then point into the vectors.
#pragma once

#include <cstdint>
#include <vector>

#include "halftone/halftone_instance.h"

namespace sontra52::testing {

struct EngineFixture {
    HalftoneInstance instance{};
    std::vector<int16_t> levels = std::vector<int16_t>(256);  // gray LevelTable
    std::vector<uint8_t> table;                               // resampled colour table
    std::vector<int32_t> errorLineA, errorLineB;              // lineWidth + 60 cells
    std::vector<int32_t> matrix;                              // matrixCells values
    std::vector<int32_t> dotCount = std::vector<int32_t>(256);
    std::vector<int16_t> dotValue = std::vector<int16_t>(256);
    std::vector<int32_t> threshold = std::vector<int32_t>(512);
    std::vector<GridStep> gridStep = std::vector<GridStep>(256);

    // A ready instance for mode with a W x H matrix holding 0 .. W x H - 1 in
    // row-major order (replace `matrix` for another pattern).
    EngineFixture(const PrintMode& mode, int32_t matrixWidth, int32_t matrixHeight);
    // A copy owns copies of the tables and its slots point at them.
    EngineFixture(const EngineFixture& other);
    EngineFixture& operator=(const EngineFixture&) = delete;

    void Bind();
};

// The grid steps of the 32 breakpoints 0, 8, 16, ..., 240, 248, 255, as the
// halftone setup derives them.
void SetBreakpointGridStep(EngineFixture& fixture);

// A print mode with the fields the engines read.
PrintMode EngineMode(int32_t halftoneMethod, int32_t inkSet, int32_t xResolution, int32_t yResolution,
                     int32_t lineWidth, int32_t inputStep = 0);

// The engines as a host reaches them, on a fixture's instance: the eleven
// arguments of Halftone, checked once as Halftone checks them (a one-plane
// engine refuses a non-zero argument 11 first), on engine tables rebuilt from
// the instance as it stands, with the code path the environment chooses.
using Engine = int32_t (*)(HalftoneInstance*, const void*, void*, int32_t, int32_t, uint32_t, uint32_t, int32_t,
                           uint32_t, int32_t, int32_t);
#define SONTRA52_TEST_ENGINE(name)                                                                                     \
    int32_t name(HalftoneInstance* instance, const void* source, void* destination, int32_t planeStride,               \
                 int32_t bitOffset, uint32_t count, uint32_t start, int32_t ignored, uint32_t row, int32_t reserved10, \
                 int32_t reserved11);
SONTRA52_TEST_ENGINE(DitherOnePlane)
SONTRA52_TEST_ENGINE(DitherFourPlanes)
SONTRA52_TEST_ENGINE(DitherSixPlanes)
SONTRA52_TEST_ENGINE(ErrorDiffuseOnePlane)
SONTRA52_TEST_ENGINE(ErrorDiffuseOnePlane1440)
SONTRA52_TEST_ENGINE(ErrorDiffuseSixPlanes)
SONTRA52_TEST_ENGINE(ErrorDiffuseSixPlanes1440)
#undef SONTRA52_TEST_ENGINE

}  // namespace sontra52::testing

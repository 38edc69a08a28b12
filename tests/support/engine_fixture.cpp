/*
 * Gives tests a HalftoneInstance whose buffer slots point into vectors the fixture owns, and
 * engine functions that run on it. Construction and copying end in Bind(), which writes each
 * vector's address and byte size into the instance. The engine wrappers rebuild the engine tables
 * from that instance before they run the checked engine, so values a test edits between calls take
 * effect.
 */
#include "engine_fixture.h"

#include <cstddef>

#include "halftone/dispatch.h"
#include "halftone/engine_tables_setup.h"

namespace sontra52::testing {

EngineFixture::EngineFixture(const PrintMode& mode, int32_t matrixWidth, int32_t matrixHeight) {
    instance.printMode = mode;
    instance.matrixWidth = matrixWidth;
    instance.matrixHeight = matrixHeight;
    instance.matrixCells = matrixWidth * matrixHeight;
    matrix.resize(static_cast<std::size_t>(instance.matrixCells));
    for (std::size_t i = 0; i < matrix.size(); ++i) matrix[i] = static_cast<int32_t>(i);
    // Column 0 sits at index kErrorLineGuard, and a guard of the same width follows the last
    // column.
    const std::size_t cells = static_cast<std::size_t>(mode.lineWidth) + 2 * kErrorLineGuard;
    errorLineA.assign(cells, 0);
    errorLineB.assign(cells, 0);
    instance.ready = 1;
    Bind();
}

EngineFixture::EngineFixture(const EngineFixture& other)
    : instance(other.instance),
      levels(other.levels),
      table(other.table),
      errorLineA(other.errorLineA),
      errorLineB(other.errorLineB),
      matrix(other.matrix),
      dotCount(other.dotCount),
      dotValue(other.dotValue),
      threshold(other.threshold),
      gridStep(other.gridStep) {
    // The copied instance still holds addresses in other's vectors; without this the copy would
    // work on the source fixture's tables.
    Bind();
}

void EngineFixture::Bind() {
    auto bind = [&](int32_t slot, void* address, std::size_t bytes) {
        instance.buffers[slot].address = address;
        instance.buffers[slot].size = static_cast<int32_t>(bytes);
        instance.buffers[slot].block = nullptr;  // owned by the fixture
    };
    // One slot serves both cases: gray puts its levels there, colour its node table, whose address
    // the lut needs as well.
    if (instance.printMode.inkSet == 0) {
        bind(kSlotLevelsOrTable, levels.data(), levels.size() * sizeof(int16_t));
    } else {
        bind(kSlotLevelsOrTable, table.data(), table.size());
        instance.lut.table = table.data();
    }
    bind(kSlotErrorLineA, errorLineA.data(), errorLineA.size() * sizeof(int32_t));
    bind(kSlotErrorLineB, errorLineB.data(), errorLineB.size() * sizeof(int32_t));
    bind(kSlotDitherMatrix, matrix.data(), matrix.size() * sizeof(int32_t));
    bind(kSlotDotCount, dotCount.data(), dotCount.size() * sizeof(int32_t));
    bind(kSlotDotValue, dotValue.data(), dotValue.size() * sizeof(int16_t));
    bind(kSlotThreshold, threshold.data(), threshold.size() * sizeof(int32_t));
    bind(kSlotGridStep, gridStep.data(), gridStep.size() * sizeof(GridStep));
}

void SetBreakpointGridStep(EngineFixture& fixture) {
    // Point 31 is 255, so the last interval is 15 wide: v = 248 gives node 30 with weight 7 * 255
    // / 15 = 119, while v = 4 gives node 0 with 4 * 255 / 8 = 127.
    const auto axis = [](int k) { return k == 31 ? 255 : 8 * k; };
    for (int v = 0, k = 0; v < 256; ++v) {
        // v = 0 matches at once, so k is at least 1 whenever axis(k - 1) is needed.
        if (v == axis(k)) {
            fixture.gridStep[v] = GridStep{static_cast<uint8_t>(k++), 255};
        } else {
            const int weight = (axis(k) - v) * 255 / (axis(k) - axis(k - 1));
            fixture.gridStep[v] = GridStep{static_cast<uint8_t>(k - 1), static_cast<uint8_t>(weight)};
        }
    }
}

PrintMode EngineMode(int32_t halftoneMethod, int32_t inkSet, int32_t xResolution, int32_t yResolution,
                     int32_t lineWidth, int32_t inputStep) {
    // Fields not set below stay zero.
    PrintMode mode{};
    mode.halftoneMethod = halftoneMethod;
    mode.sourceFormat = inkSet == 0 ? 0 : 1;
    mode.inkSet = inkSet;
    mode.xResolution = xResolution;
    mode.yResolution = yResolution;
    mode.inputStep = inputStep;
    mode.lineWidth = lineWidth;
    return mode;
}

namespace {

// sontra52::Engine is spelled out because testing::Engine, the eleven-argument pointer type, would
// hide it.
template <sontra52::Engine E, bool OnePlane>
int32_t Entry(HalftoneInstance* instance, const void* source, void* destination, int32_t planeStride, int32_t bitOffset,
              uint32_t count, uint32_t start, uint32_t row, int32_t reserved10, int32_t reserved11) {
    // Refused before the tables are rebuilt, so this error leaves the instance untouched.
    if (OnePlane && reserved11 != 0) return SONTRA52_ERR_ARG11;
    BuildEngineTables(instance);
    return CheckAndRun({E, OnePlane}, instance, source, destination, planeStride, bitOffset, count, start, row,
                       reserved10, reserved11);
}

}  // namespace

// Each wrapper has the name of the engine it runs, so the engine must be written with sontra52::
// or the name would find the wrapper itself. The unnamed eighth argument is dropped.
#define SONTRA52_TEST_ENGINE(name, onePlane)                                                                        \
    int32_t name(HalftoneInstance* instance, const void* source, void* destination, int32_t planeStride,            \
                 int32_t bitOffset, uint32_t count, uint32_t start, int32_t, uint32_t row, int32_t reserved10,      \
                 int32_t reserved11) {                                                                              \
        return Entry<sontra52::name, onePlane>(instance, source, destination, planeStride, bitOffset, count, start, \
                                               row, reserved10, reserved11);                                        \
    }
SONTRA52_TEST_ENGINE(DitherOnePlane, true)
SONTRA52_TEST_ENGINE(DitherFourPlanes, false)
SONTRA52_TEST_ENGINE(DitherSixPlanes, false)
SONTRA52_TEST_ENGINE(ErrorDiffuseOnePlane, true)
SONTRA52_TEST_ENGINE(ErrorDiffuseOnePlane1440, true)
SONTRA52_TEST_ENGINE(ErrorDiffuseSixPlanes, false)
SONTRA52_TEST_ENGINE(ErrorDiffuseSixPlanes1440, false)
#undef SONTRA52_TEST_ENGINE

}  // namespace sontra52::testing

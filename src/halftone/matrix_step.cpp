// Step 3: the dither matrix and the per-level tables derived from it.
#include "halftone/dot_tables.h"
#include "halftone/engine_tables_setup.h"
#include "halftone/grid_axis.h"
#include "halftone/grid_step_table.h"
#include "halftone/halftone_steps.h"
#include "halftone/kernel_levels.h"
#include "halftone/slot_blocks.h"
#include "halftone/threshold_table.h"

namespace sontra52 {
namespace {

constexpr uint32_t kMatrixHeaderBytes = 4;
constexpr uint32_t kDotCountBytes = 256 * sizeof(int32_t);
constexpr uint32_t kDotValueBytes = 256 * sizeof(int16_t);
constexpr uint32_t kThresholdBytes = kThresholdEntries * sizeof(int32_t);
constexpr uint32_t kGridStepBytes = 256 * sizeof(GridStep);

// A header byte of 255 stands for 256 rows or columns.
int32_t MatrixSide(uint8_t byte) { return byte == 255 ? 256 : byte; }

int32_t ReadMatrixHeader(HalftoneInstance* instance, ResourceBlock data) {
    if (data.data == nullptr || !Fits(data, 0, 2)) return SONTRA52_ERR_ARG2;
    const int32_t width = MatrixSide(data.data[0]);
    const int32_t height = MatrixSide(data.data[1]);
    if (width == 0 || height == 0) return SONTRA52_ERR_ARG2;
    const int32_t cells = width * height;
    if (cells > kMaxMatrixCells) return SONTRA52_ERR_ARG2;
    if (!Fits(data, 0, kMatrixHeaderBytes + 2 * static_cast<uint64_t>(cells))) return SONTRA52_ERR_ARG2;
    instance->matrixWidth = width;
    instance->matrixHeight = height;
    instance->matrixCells = cells;
    return SONTRA52_OK;
}

// The matrix block also holds the dot counts behind the matrix; the one-plane
// dither needs a second table's room there to compose the counts.
int32_t MakeMatrixBlock(HalftoneInstance* instance, const uint8_t* values, bool composeCounts) {
    const auto matrixBytes = static_cast<uint32_t>(instance->matrixCells) * 4;
    const uint32_t countBytes = composeCounts ? 2 * kDotCountBytes : kDotCountBytes;
    const int32_t rc = ObtainSlot(instance, kSlotDitherMatrix, matrixBytes + countBytes, false);
    if (rc != SONTRA52_OK) return rc;
    instance->buffers[kSlotDitherMatrix].size = static_cast<int32_t>(matrixBytes);
    PlaceView(instance, kSlotDotCount, kSlotDitherMatrix, matrixBytes, kDotCountBytes);
    auto* matrix = static_cast<int32_t*>(instance->buffers[kSlotDitherMatrix].address);
    for (int32_t i = 0; i < instance->matrixCells; ++i) matrix[i] = values[2 * i] | values[2 * i + 1] << 8;
    return SONTRA52_OK;
}

// Dot values, thresholds and grid steps share one zero-filled block.
int32_t MakeTableBlock(HalftoneInstance* instance) {
    const int32_t rc = ObtainSlot(instance, kSlotDotValue, kDotValueBytes + kThresholdBytes + kGridStepBytes, true);
    if (rc != SONTRA52_OK) return rc;
    instance->buffers[kSlotDotValue].size = static_cast<int32_t>(kDotValueBytes);
    PlaceView(instance, kSlotThreshold, kSlotDotValue, kDotValueBytes, kThresholdBytes);
    PlaceView(instance, kSlotGridStep, kSlotDotValue, kDotValueBytes + kThresholdBytes, kGridStepBytes);
    return SONTRA52_OK;
}

template <typename T>
T* Slot(HalftoneInstance* instance, int32_t slot) {
    return static_cast<T*>(instance->buffers[slot].address);
}

}  // namespace

int32_t TakeDitherMatrix(HalftoneInstance* instance, ResourceBlock data, int32_t* next) {
    *next = SONTRA52_NO_MORE_RESOURCES;
    const PrintMode& mode = instance->printMode;
    const CmLut& lut = instance->lut;
    const bool oneTableDither = IsDitherMethod(mode.halftoneMethod) && mode.inkSet == 0;

    int32_t rc = ReadMatrixHeader(instance, data);
    if (rc == SONTRA52_OK) rc = MakeMatrixBlock(instance, data.data + kMatrixHeaderBytes, oneTableDither);
    if (rc == SONTRA52_OK) rc = MakeTableBlock(instance);
    if (rc != SONTRA52_OK) return rc;

    // A gray job keeps the colour table's own axis, which only the colour
    // engines read; an axis the walk cannot follow leaves the table zero.
    if (IsValidAxis(lut.axis0, lut.points0)) BuildGridStepTable(lut.axis0, Slot<GridStep>(instance, kSlotGridStep));

    // Both refusals leave the blocks with the instance for HalftoneDelete.
    rc = ChooseKernelLevels(mode, lut.densityLow, instance->kernelLevels);
    if (rc != SONTRA52_OK) return rc;
    auto* dotValue = Slot<int16_t>(instance, kSlotDotValue);
    rc = BuildDotValueTable(mode.inkSet, lut.densityLow, lut.densityHigh, dotValue);
    if (rc != SONTRA52_OK) return rc;

    auto* dotCount = Slot<int32_t>(instance, kSlotDotCount);
    BuildDotCountTable(dotValue, instance->matrixCells, dotCount);
    if (oneTableDither) ComposeDotCounts(dotCount, LevelTable(instance), dotCount + 256);
    BuildThresholdTable(mode.inkSet, dotValue, Slot<int32_t>(instance, kSlotThreshold));
    BuildEngineTables(instance);
    return SONTRA52_OK;
}

}  // namespace sontra52

// The halftone instance: the print mode, a copy of the CmLut, and every table
// the engines read, each in a buffer slot built once during setup.
#pragma once

#include <cstdint>

#include "engines/engine_tables.h"
#include "mem/memory.h"
#include "mem/resource_block.h"
#include "sontra52.h"

namespace sontra52 {

struct BufferSlot {
    int32_t size;   // bytes
    void* address;  // where the table lies
    Block block;    // the block this slot owns, or null for a view into another slot's block
};

// Slot numbers. Slots 3, 4 and 10..19 stay empty.
enum SlotIndex : int32_t {
    kSlotLevelsOrTable = 0,  // gray: LevelTable (int16 x 256); colour: resampled colour table
    kSlotErrorLineA = 1,     // int32 x (lineWidth + 60)
    kSlotErrorLineB = 2,
    kSlotDitherMatrix = 5,  // int32 x matrixCells, row by row
    kSlotDotCount = 6,      // int32 x 256: level -> matrix cells that receive a dot
    kSlotDotValue = 7,      // int16 x 256: level -> value of one dot
    kSlotThreshold = 8,     // int32 x 512: error-diffusion thresholds
    kSlotGridStep = 9,      // 256 x (uint8 lower node, uint8 weight of the lower node)
    kSlotCount = 20,
};

}  // namespace sontra52

// Declared in the public header as opaque.
struct HalftoneInstance {
    PrintMode printMode;
    int16_t resourceIds[16];  // up to 15 ids, then -1
    CmLut lut;
    sontra52::BufferSlot buffers[sontra52::kSlotCount];
    sontra52::RunHistory history;  // row and start + count of the previous error-diffusion call
    int32_t resourceCount;         // HalftoneSetResource calls so far
    sontra52::Block selfBlock;
    int32_t matrixWidth;   // a power of two, 1..256
    int32_t matrixHeight;  // 1..256
    int32_t matrixCells;
    int32_t kernelLevels[4];
    int32_t ready;                        // 1 once the resource sequence has ended with next = -1
    int32_t sequenceEnded;                // 1 once a set-resource call failed or wrote next = -1
    sontra52::EngineTables engineTables;  // what the engines read, built when the sequence ends
};

namespace sontra52 {

// Typed views of the slots, for the engines.
inline const int16_t* LevelTable(const HalftoneInstance* h) {
    return static_cast<const int16_t*>(h->buffers[kSlotLevelsOrTable].address);
}
inline const uint8_t* ResampledTable(const HalftoneInstance* h) {
    return static_cast<const uint8_t*>(h->buffers[kSlotLevelsOrTable].address);
}
inline int32_t* ErrorLine(const HalftoneInstance* h, int32_t slot) {
    // Cell of column 0, behind the left guard cells.
    return static_cast<int32_t*>(h->buffers[slot].address) + kErrorLineGuard;
}
inline const int32_t* DitherMatrix(const HalftoneInstance* h) {
    return static_cast<const int32_t*>(h->buffers[kSlotDitherMatrix].address);
}
inline const int32_t* DotCountTable(const HalftoneInstance* h) {
    return static_cast<const int32_t*>(h->buffers[kSlotDotCount].address);
}
inline const int16_t* DotValueTable(const HalftoneInstance* h) {
    return static_cast<const int16_t*>(h->buffers[kSlotDotValue].address);
}
inline const int32_t* ThresholdTable(const HalftoneInstance* h) {
    return static_cast<const int32_t*>(h->buffers[kSlotThreshold].address);
}
inline const GridStep* GridStepTable(const HalftoneInstance* h) {
    return static_cast<const GridStep*>(h->buffers[kSlotGridStep].address);
}

int32_t HalftoneNew(const PrintMode* printMode, const CmLut* lut, int32_t reserved, int32_t* next,
                    HalftoneInstance** instance);
int32_t HalftoneSetResource(HalftoneInstance* instance, ResourceBlock data, int32_t* next);
int32_t HalftoneDelete(HalftoneInstance* instance);
int32_t Halftone(HalftoneInstance* instance, const void* source, void* destination, int32_t planeStride,
                 int32_t bitOffset, uint32_t count, uint32_t start, int32_t ignored, uint32_t row, int32_t reserved10,
                 int32_t reserved11);

}  // namespace sontra52

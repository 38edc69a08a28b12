// The record layouts hosts rely on, on both 32-bit and 64-bit targets. The
// 32-bit offsets are the ABI of Sontra52.dll; 64-bit builds keep every field
// in order and only widen the addresses.
#include <cstddef>

#include "sontra52.h"

// The size is the same on both targets, so the record can hold no address. CmNew copies
// sizeof(PrintMode) bytes from the host's record, so a different size here would read the wrong
// amount of host memory.
static_assert(sizeof(PrintMode) == 44);
static_assert(offsetof(PrintMode, halftoneMethod) == 0 && offsetof(PrintMode, densityOption) == 4);
static_assert(offsetof(PrintMode, sourceFormat) == 8 && offsetof(PrintMode, inkSet) == 12);
static_assert(offsetof(PrintMode, xResolution) == 16 && offsetof(PrintMode, yResolution) == 20);
static_assert(offsetof(PrintMode, inputStep) == 28 && offsetof(PrintMode, lineWidth) == 36);

static_assert(offsetof(ColorSettings, curveMode) == 0 && offsetof(ColorSettings, brightness) == 4);
static_assert(offsetof(ColorSettings, saturation) == 12 && offsetof(ColorSettings, blueOffset) == 24);
static_assert(offsetof(ColorSettings, profileVariant) == 28 && offsetof(ColorSettings, mediaType) == 32);
static_assert(offsetof(ColorSettings, colorAdjust) == 36 && offsetof(ColorSettings, colorMode) == 40);
// The one address sits at 56, a multiple of 8, so 64-bit builds need no padding before it and all
// earlier offsets agree on both targets.
static_assert(offsetof(ColorSettings, grayOption) == 44 && offsetof(ColorSettings, resources) == 56);

static_assert(offsetof(ResourceTable, count) == 0 && offsetof(ResourceEntry, id) == 0);

static_assert(offsetof(CmLut, tableType) == 4 && offsetof(CmLut, channels) == 8);
static_assert(offsetof(CmLut, grayComposite) == 12 && offsetof(CmLut, levels) == 16);
static_assert(offsetof(CmLut, densityLow) == 32 && offsetof(CmLut, densityHigh) == 36);
static_assert(offsetof(CmLut, points0) == 52 && offsetof(CmLut, points1) == 56 && offsetof(CmLut, points2) == 60);
// The axes lie 32 bytes apart, one byte for each of at most 32 grid positions.
static_assert(offsetof(CmLut, axis0) == 64 && offsetof(CmLut, axis1) == 96 && offsetof(CmLut, axis2) == 128);
static_assert(offsetof(CmLut, grayToBlack) == 160);
static_assert(offsetof(CmLut, table) == 416);

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ColorSettings) == 60);
// Here an entry is a 4-byte id and a 4-byte address. On 64-bit targets the address needs 8-byte
// alignment, which pads the id and doubles the entry to 16 bytes.
static_assert(offsetof(ResourceTable, entries) == 4 && sizeof(ResourceEntry) == 8);
static_assert(offsetof(ResourceEntry, block) == 4);
static_assert(sizeof(CmLut) == 460);
static_assert(offsetof(CmLut, tableBlock) == 420);
static_assert(offsetof(CmLut, tableId) == 424);
static_assert(offsetof(CmLut, halftoneId) == 428);
static_assert(offsetof(CmLut, reserved432) == 432);
static_assert(offsetof(CmLut, selfBlock) == 456);
#else
static_assert(sizeof(ColorSettings) == 64);
static_assert(offsetof(ResourceTable, entries) == 8 && sizeof(ResourceEntry) == 16);
static_assert(offsetof(ResourceEntry, block) == 8);
static_assert(sizeof(CmLut) == 472);
static_assert(offsetof(CmLut, tableBlock) == 424);
static_assert(offsetof(CmLut, tableId) == 432);
static_assert(offsetof(CmLut, halftoneId) == 436);
// The table address and tableBlock each grow by 4 bytes, which moves this field from 432 to 440.
static_assert(offsetof(CmLut, reserved432) == 440);
static_assert(offsetof(CmLut, selfBlock) == 464);
#endif

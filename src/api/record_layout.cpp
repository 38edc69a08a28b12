// The record layouts hosts rely on, on both 32-bit and 64-bit targets.
#include <cstddef>

#include "sontra52.h"

static_assert(sizeof(PrintMode) == 44);
static_assert(offsetof(PrintMode, inputStep) == 28 && offsetof(PrintMode, lineWidth) == 36);
static_assert(offsetof(ColorSettings, resources) == 56);
static_assert(offsetof(CmLut, grayToBlack) == 160);
static_assert(offsetof(CmLut, table) == 416);

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ColorSettings) == 60);
static_assert(offsetof(ResourceTable, entries) == 4 && sizeof(ResourceEntry) == 8);
static_assert(sizeof(CmLut) == 460);
static_assert(offsetof(CmLut, tableBlock) == 420);
static_assert(offsetof(CmLut, tableId) == 424);
static_assert(offsetof(CmLut, halftoneId) == 428);
static_assert(offsetof(CmLut, selfBlock) == 456);
#else
static_assert(sizeof(ColorSettings) == 64);
static_assert(offsetof(ResourceTable, entries) == 8 && sizeof(ResourceEntry) == 16);
static_assert(sizeof(CmLut) == 472);
static_assert(offsetof(CmLut, tableBlock) == 424);
static_assert(offsetof(CmLut, tableId) == 432);
static_assert(offsetof(CmLut, halftoneId) == 436);
static_assert(offsetof(CmLut, selfBlock) == 464);
#endif

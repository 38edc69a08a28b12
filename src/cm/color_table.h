// The colour-table resource: read into the CmLut record and its own grid block.
#pragma once

#include <cstdint>

#include "cm/cm_instance.h"
#include "mem/resource_block.h"

namespace sontra52 {

// Fills the instance's CmLut and colour-balance fields from the block, copies
// the grid into a block of its own and rewrites the gray axis for the print
// mode. Returns 0, 257, 258, or 514 for a table whose header breaks the rules
// (the CmLut then holds no grid).
int32_t LoadColorTable(CmInstance* instance, ResourceBlock block);

}  // namespace sontra52

// Bakes the user's enhancements (tone curves, saturation, ink balance) into
// the colour table; it lives with colour matching, which owns the table, and
// uses the enhancement passes, which know nothing of colour tables.
#pragma once

#include <cstdint>

#include "cm/cm_instance.h"

namespace sontra52 {

// Re-evaluates every grid node with the tone curves, saturation and (in the
// colour mode that asks for them) the colour-balance corrections, through the
// table as it stood before. Returns 0, 257, 258, 513 or 514; on failure the
// table is left as it was.
int32_t BakeEnhancements(CmInstance* instance);

}  // namespace sontra52

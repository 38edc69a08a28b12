// Bakes the user's enhancements into the colour table.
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

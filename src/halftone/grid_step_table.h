// GridStepTable: for each level, the grid node at or below it and the weight
// (0..255) that the lower node carries.
#pragma once

#include <cstdint>

#include "halftone/halftone_instance.h"

namespace sontra52 {

// axis must be a valid axis (IsValidAxis); its last breakpoint is 255.
void BuildGridStepTable(const uint8_t* axis, GridStep out[256]);

}  // namespace sontra52

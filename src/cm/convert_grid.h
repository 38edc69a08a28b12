// Tetrahedral conversion of pixels through the instance's colour table.
#pragma once

#include <cstdint>

#include "cm/cm_instance.h"

namespace sontra52 {

// Converts count pixels (pixel k at byte k x pixelStride of source, channels at
// the instance's channelOffset) into count x channels bytes at destination.
// The table's axes must start at 0, end at 255 and increase strictly, which
// the colour-table loader guarantees. Returns 0.
int32_t ConvertGrid(const CmInstance* instance, uint32_t count, const uint8_t* source, uint8_t* destination);

}  // namespace sontra52

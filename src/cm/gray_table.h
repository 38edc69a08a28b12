// Finishing steps of the colour table: the ink density curve and the
// gray-to-black table.
#pragma once

#include <cstdint>

#include "cm/cm_instance.h"

namespace sontra52 {

// Rescales every byte of the table by the density curve. Returns 0.
int32_t ApplyDensityCurve(CmInstance* instance);

// Fills the CmLut's grayToBlack from the finished table. Returns 0 or the
// result of the conversion.
int32_t BuildGrayToBlack(CmInstance* instance);

}  // namespace sontra52

// The level limits that choose the error-diffusion kernel, by ink set,
// resolution and dot-size class.
#pragma once

#include <cstdint>

#include "sontra52.h"

namespace sontra52 {

// Writes the four limits for mode and dotSizeClass (the CmLut's densityLow).
// Returns 0, 513 for a resolution pair that has no kernel set, or 768 for a
// dot-size class other than 250, 350 and 500 (ink set 3 takes any class).
int32_t ChooseKernelLevels(const PrintMode& mode, int32_t dotSizeClass, int32_t out[4]);

}  // namespace sontra52

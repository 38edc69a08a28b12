// The ink density correction shared by the black curve of the colour table
// and the density curve of the finished table.
#pragma once

#include <cstdint>

namespace sontra52 {

// Scales an ink amount v (0..255) by 100 / g, rounded, where the percentage g
// runs from densityLow at v = 0 to densityHigh at v = 255 along a parabola in
// 255 - v. Products are 64-bit, so any 16-bit header values are safe. A
// percentage whose hundredth is not positive leaves v as it is, and a result
// above 255 (a percentage below 100) is limited to 255.
uint8_t DensityScaled(int32_t v, int32_t densityLow, int32_t densityHigh);

}  // namespace sontra52

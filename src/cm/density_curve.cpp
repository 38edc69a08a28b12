/*
 * Corrects one ink amount at a time in integer arithmetic, keeping no state.
 */
#include "cm/density_curve.h"

namespace sontra52 {

uint8_t DensityScaled(int32_t v, int32_t densityLow, int32_t densityHigh) {
    const int64_t gap = 255 - v;
    const int64_t scaled = 255 * static_cast<int64_t>(densityHigh) +
                           (gap * gap * (static_cast<int64_t>(densityLow) - densityHigh) + 1) / 255;
    // This is g x 2.55: for g = 200 it is 510, and v = 100 becomes 50.
    const int64_t percent = scaled / 100;
    if (percent <= 0) return static_cast<uint8_t>(v);
    const int64_t result = (255 * static_cast<int64_t>(v) + percent / 2) / percent;
    return static_cast<uint8_t>(result > 255 ? 255 : result);
}

}  // namespace sontra52

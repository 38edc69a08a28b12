// Breakpoints of a grid axis: unsigned levels that start at 0, end at 255 and
// strictly increase. The lookups built from an axis rely on exactly this.
#pragma once

#include <cstdint>

namespace sontra52 {

// The axis tables of a CmLut hold at most this many positions.
constexpr int32_t kMaxAxisPoints = 32;

inline bool IsValidAxis(const uint8_t* axis, int32_t points) {
    if (points < 2 || points > kMaxAxisPoints) return false;
    if (axis[0] != 0 || axis[points - 1] != 255) return false;
    for (int32_t k = 1; k < points; ++k) {
        if (axis[k] <= axis[k - 1]) return false;
    }
    return true;
}

}  // namespace sontra52

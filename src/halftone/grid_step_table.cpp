#include "halftone/grid_step_table.h"

namespace sontra52 {

void BuildGridStepTable(const uint8_t* axis, GridStep out[256]) {
    int32_t k = 0;  // first breakpoint not yet passed; the last breakpoint, 255, keeps k in range
    for (int32_t v = 0; v < 256; ++v) {
        if (v == axis[k]) {
            out[v] = {static_cast<uint8_t>(k), 255};
            ++k;
        } else {
            // axis[k - 1] < v < axis[k]: weight of the lower node, 0..254.
            const int32_t weight = ((axis[k] - v) * 255) / (axis[k] - axis[k - 1]);
            out[v] = {static_cast<uint8_t>(k - 1), static_cast<uint8_t>(weight)};
        }
    }
}

}  // namespace sontra52

#include "generate/halftone_resources.h"

#include <cmath>

#include "generate/exact_math.h"
#include "pack/byte_order.h"
#include "pack/resource_blocks.h"

namespace sontra52::tools {

std::vector<uint8_t> EncodeIdList(const HalftoneIds& ids) {
    std::vector<uint8_t> block;
    for (int32_t id : {ids.grid, ids.matrixEqual, ids.matrixTwice, ids.matrix1440}) {
        AppendU16Le(&block, static_cast<uint32_t>(id));
    }
    AppendU16Le(&block, 0xFFFF);
    return block;
}

std::vector<uint8_t> GridBreakpoints(int shapeHalves) {
    // Distance from white u = (31 - i) / 31 maps to 255 (1 - u^(shapeHalves / 2)):
    // the slope vanishes at white, so steps shrink toward 255.
    std::vector<int> points(kGridBreakpoints);
    for (int i = 0; i < kGridBreakpoints; ++i) {
        const double root = std::sqrt(static_cast<double>(kGridBreakpoints - 1 - i) / (kGridBreakpoints - 1));
        double power = 1.0;
        for (int k = 0; k < shapeHalves; ++k) power *= root;
        points[i] = RoundToInt(255.0 * (1.0 - power));
    }
    // Rounding may merge the finest steps: keep every step at least one level
    // by walking down from 255.
    points[kGridBreakpoints - 1] = 255;
    for (int i = kGridBreakpoints - 2; i >= 0; --i) {
        if (points[i] >= points[i + 1]) points[i] = points[i + 1] - 1;
    }
    points[0] = 0;
    std::vector<uint8_t> breakpoints(points.begin(), points.end());
    return breakpoints;
}

std::vector<uint8_t> EncodeGridBlock(const std::vector<uint8_t>& breakpoints) {
    std::vector<uint8_t> block;
    AppendU16Le(&block, static_cast<uint32_t>(breakpoints.size()));
    block.insert(block.end(), breakpoints.begin(), breakpoints.end());
    return block;
}

}  // namespace sontra52::tools

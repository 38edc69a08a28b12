// The small halftone resources: id lists and grid breakpoints.
#pragma once

#include <cstdint>
#include <vector>

namespace sontra52::tools {

struct HalftoneIds {
    int32_t grid = 0;
    int32_t matrixEqual = 0;  // x = y, and every pair the other two do not cover
    int32_t matrixTwice = 0;  // x = 2y
    int32_t matrix1440 = 0;   // 1440 x 720
};

// Little-endian 16-bit words: grid, the three matrices, then 0xFFFF.
std::vector<uint8_t> EncodeIdList(const HalftoneIds& ids);

// 32 breakpoints from 0 to 255, strictly increasing, closer together toward
// 255: input 255 is white, so the highlights, where single dots show, get
// the finest steps. The spacing follows u^(shapeHalves / 2) with u the
// distance from white: 2 is even spacing, larger values crowd toward 255.
std::vector<uint8_t> GridBreakpoints(int shapeHalves);

// The grid resource: little-endian 16-bit count 32, then the breakpoints.
std::vector<uint8_t> EncodeGridBlock(const std::vector<uint8_t>& breakpoints);

}  // namespace sontra52::tools

/*
 * Derives one raster line's matrix constants, which the main loop and the last pixel share, and
 * places that last pixel purely by comparing dot counts with matrix values, so it reads no error
 * line or smoothing state.
 */
#include "engines/diffuse_six_planes.h"

#include <bit>

namespace sontra52 {

SixPlaneMatrix SixPlaneMatrixFor(const EngineTables& tables, uint32_t row) {
    SixPlaneMatrix m{};
    m.row = tables.matrix + static_cast<int32_t>(row % static_cast<uint32_t>(tables.matrixHeight)) * tables.matrixWidth;
    // Wraps columns correctly only while the matrix width is a power of two.
    m.columnMask = static_cast<uint32_t>(tables.matrixWidth) - 1;
    // With 1024 cells, 1025 >> 9 is 2, which is two bits wide, so the largest value 1023 shifts
    // down to 255.
    m.shift = std::bit_width(static_cast<uint32_t>(tables.matrixCells + 1) >> 9);
    m.fmax = tables.matrixCells - 1;
    return m;
}

void SixPlanesLastPixel(const EngineTables& tables, const SixPlaneMatrix& matrix, const uint8_t* pixel, uint32_t x,
                        PlanePacker<6>& planes) {
    const GridStep* const grid = tables.gridStep;
    const int32_t points = tables.points;
    int32_t node[3];
    for (int32_t c = 0; c < 3; ++c) {
        const GridStep step = grid[pixel[c]];
        node[c] = step.node + (step.weight <= 128 ? 1 : 0);  // the nearer node
    }
    const uint8_t* const amounts = tables.table + ((node[0] * points + node[1]) * points + node[2]) * kNodeInks;
    const int32_t* const dotCounts = tables.dotCount;
    int32_t t[kNodeInks];
    // Amounts below 32 are looked up as 0.
    for (int32_t i = 0; i < kNodeInks; ++i) t[i] = dotCounts[amounts[i] < 32 ? 0 : amounts[i]];

    const int32_t v = matrix.row[x & matrix.columnMask];
    const int32_t m48 = matrix.row[(x + 48) & matrix.columnMask];
    // Black and dark 1 stack upward from 0, dark 2 and single downward from fmax: black 100 and
    // dark 1 50 take 0..99 and 100..149.
    const int32_t fromTop = matrix.fmax - v;
    const bool blackDot = v < t[kBlack];
    const bool dark2Dot = fromTop < t[kDark2];
    planes.Put(kPlaneLight1, m48 < 2 * t[kLight1]);
    planes.Put(kPlaneLight2, matrix.fmax - m48 < 2 * t[kLight2]);
    planes.Put(kPlaneBlack, blackDot);
    planes.Put(kPlaneDark1, !blackDot && v < t[kBlack] + t[kDark1]);
    planes.Put(kPlaneDark2, dark2Dot);
    planes.Put(kPlaneSingle, !dark2Dot && fromTop < t[kDark2] + t[kSingle]);
    planes.Advance();
}

}  // namespace sontra52

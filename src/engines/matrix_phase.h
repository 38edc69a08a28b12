// One phase of the dither matrix for a row: the matrix row and the column
// shift are fixed once per call, so a pixel's value costs one add, one AND
// and one load. Columns are page columns, so the pattern stays anchored to the
// page whatever runs a line is cut into.
#pragma once

#include <cstdint>

#include "engines/engine_tables.h"

namespace sontra52 {

struct MatrixPhase {
    const int32_t* row;    // matrixWidth values of the phase's matrix row
    uint32_t columnShift;  // added to the page column before wrapping
    uint32_t columnMask;   // matrixWidth - 1; matrixWidth is a power of two

    int32_t At(uint32_t column) const { return row[(column + columnShift) & columnMask]; }
};

// The phase shifted down by rowShift rows and right by columnShift columns.
// The row is reduced before the shift is added, so a row number near the top
// of the unsigned range cannot wrap onto the wrong matrix row.
inline MatrixPhase MakeMatrixPhase(const EngineTables& tables, uint32_t row, uint32_t rowShift, uint32_t columnShift) {
    const auto width = static_cast<uint32_t>(tables.matrixWidth);
    const auto height = static_cast<uint32_t>(tables.matrixHeight);
    const uint32_t matrixRow = (row % height + rowShift) % height;
    return MatrixPhase{tables.matrix + matrixRow * width, columnShift, width - 1};
}

}  // namespace sontra52

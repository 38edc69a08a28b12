// Per-level dot tables: the value one dot takes away (DotValueTable) and the
// number of matrix cells that receive a dot (DotCountTable).
#pragma once

#include <cstdint>

#include "internal/sontra52_blocks.h"

namespace sontra52 {

// Largest dither matrix whose dot counts stay in signed 32 bits:
// 200 x cells x 255 must not overflow.
constexpr int32_t kMaxMatrixCells = blocks::kMatrixCellLimit;

// D[i] = ((((255 - i)^2 (b - c) + 1) / 255) + 255 c) / 100 with b = densityLow
// and c = densityHigh, or b = c = 100 for ink set 3. Returns 0, or 768 when
// the density pair gives a dot value outside 1..32767 (a zero would divide by
// zero in the dot counts; larger values do not fit the table).
int32_t BuildDotValueTable(int32_t inkSet, int32_t densityLow, int32_t densityHigh, int16_t out[256]);

// C[i] = ((200 N i) / D[i] + 80) / 200 for cells = N <= kMaxMatrixCells.
void BuildDotCountTable(const int16_t dotValue[256], int32_t cells, int32_t out[256]);

// counts[j] := counts[levels[j]] for every j, read from an unchanged copy kept
// in scratch, so the one-plane dither can index counts by source byte.
void ComposeDotCounts(int32_t counts[256], const int16_t levels[256], int32_t scratch[256]);

}  // namespace sontra52

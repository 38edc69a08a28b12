// Bookkeeping of the error lines between the calls of a page. One line serves
// the current and the next row, so before a run the cells that no longer
// belong to the row about to be processed are cleared.
#pragma once

#include <cstdint>

#include "engines/engine_tables.h"

namespace sontra52 {

// How a second run of the same row treats the gap after the previous run on a
// row that is not 15 mod 16: the one-plane engines leave it alone, the colour
// engines zero its two end cells.
enum class SameRowGap : int32_t { kLeave, kZeroEnds };

// Records row and end (start + count) as the previous run, empties the guard
// cells, then applies the first clearing rule that matches to each of
// `lineCount` error lines (cell pointers at column 0, with kErrorLineGuard
// cells on either side). start + count must not exceed lineWidth.
void BeginErrorRun(RunHistory& history, int32_t lineWidth, uint32_t row, uint32_t start, uint32_t end,
                   int32_t* const* lines, int32_t lineCount, SameRowGap gap);

}  // namespace sontra52

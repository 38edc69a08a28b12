// Ink-balance corrections on one colour held as cyan, magenta and yellow ink
// amounts. Each picks the strictly largest or strictly smallest ink (a tie
// means no change) and moves inks by a percentage of the gap to its
// neighbour; the percentage used is the one of that ink (order c, m, y).
#pragma once

#include <cstdint>

namespace sontra52 {

// Pulls a strictly largest ink back toward the next strongest one; result
// floored at 0, no upper limit.
void TrimDominantInk(int32_t* c, int32_t* m, int32_t* y, int32_t pc, int32_t pm, int32_t py);

// Lowers (negative percentage: raises) the two inks standing above a strictly
// smallest ink; all three floored at 0, no upper limit.
void TrimInkPair(int32_t* c, int32_t* m, int32_t* y, int32_t pc, int32_t pm, int32_t py);

// Lowers one ink of the pair above a strictly smallest ink (the next one in
// the cycle c, m, y for a percentage >= 0, the previous one otherwise), by the
// gap's share rounded half up; then limits all three to 0..255.
void ShiftInkPair(int32_t* c, int32_t* m, int32_t* y, int32_t pc, int32_t pm, int32_t py);

}  // namespace sontra52

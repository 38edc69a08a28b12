#include "engines/error_line.h"

#include <algorithm>

namespace sontra52 {
namespace {

void Clear(int32_t* const* lines, int32_t lineCount, uint32_t from, uint32_t to) {
    if (from >= to) return;
    for (int32_t i = 0; i < lineCount; ++i) std::fill(lines[i] + from, lines[i] + to, 0);
}

}  // namespace

void BeginErrorRun(RunHistory& history, int32_t lineWidth, uint32_t row, uint32_t start, uint32_t end,
                   int32_t* const* lines, int32_t lineCount, SameRowGap gap) {
    const auto width = static_cast<uint32_t>(lineWidth);
    const uint32_t previousRow = history.prevRow;
    // A previous run that reached the end of the line leaves no partial row.
    const uint32_t previousEnd = history.prevEnd == width ? 0 : std::min(history.prevEnd, width);
    history.prevRow = row;
    history.prevEnd = end;

    // The guard cells only absorb what falls off the line and are never read;
    // emptying them per run keeps a long job from overflowing them.
    for (int32_t i = 0; i < lineCount; ++i) {
        std::fill(lines[i] - kErrorLineGuard, lines[i], 0);
        std::fill(lines[i] + width, lines[i] + width + kErrorLineGuard, 0);
    }

    const uint32_t nextRow = previousRow + 1;  // wraps modulo 2^32 on purpose
    const bool row15 = row % 16 == 15;
    if (row > nextRow) {
        Clear(lines, lineCount, 0, width);  // rows were skipped: nothing carried is valid
    } else if (row == nextRow && row15 && start > 0) {
        Clear(lines, lineCount, 0, start);
    } else if (row == previousRow && previousEnd < start) {
        if (row15) {
            Clear(lines, lineCount, previousEnd, start);
        } else if (gap == SameRowGap::kZeroEnds) {
            for (int32_t i = 0; i < lineCount; ++i) lines[i][previousEnd] = lines[i][start - 1] = 0;
        }
    } else if (row == nextRow && row % 16 == 0 && previousEnd > 0) {
        Clear(lines, lineCount, previousEnd, width);
    }
}

}  // namespace sontra52

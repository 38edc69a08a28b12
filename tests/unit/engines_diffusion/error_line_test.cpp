// Which cells of the error lines a run clears, given the previous run.
#include "engines/error_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sontra52 {
namespace {

// Also the end of a full row: a prevEnd of 64 in the cases means the previous run left no tail to
// its right.
constexpr int32_t kWidth = 64;

// One call of BeginErrorRun. Runs are half-open: after prevEnd 20, a start of 30 leaves columns 20
// to 29 as the gap.
struct ClearCase {
    std::string name;
    uint32_t prevRow, prevEnd, row, start, end;
    SameRowGap gap;
    std::vector<int32_t> cleared;  // columns expected to be 0 afterwards
};

// Excludes to, so Range(20, 30) is columns 20 to 29; from >= to gives an empty list.
std::vector<int32_t> Range(int32_t from, int32_t to) {
    std::vector<int32_t> r;
    for (int32_t x = from; x < to; ++x) r.push_back(x);
    return r;
}

// Several rules depend on the row's place in a group of 16: rows 15 and 31 clear left of the
// start, rows 0 and 16 the tail from prevEnd. Row 0 after UINT32_MAX counts as the next row
// because unsigned prevRow + 1 wraps to 0, so with prevEnd 20 columns 20 to 63 are cleared.
TEST(ErrorLineBookkeeping, ClearsWhatTheFirstMatchingRuleSays) {
    const auto leave = SameRowGap::kLeave, ends = SameRowGap::kZeroEnds;
    const std::vector<ClearCase> cases = {
        {"next row, nothing special", 4, 64, 5, 10, 20, leave, {}},
        {"a skipped row clears the line", 4, 30, 6, 10, 20, leave, Range(0, kWidth)},
        {"row 0 after row 500 clears nothing", 500, 64, 0, 0, 64, leave, {}},
        {"row 0 after row 2^32 - 1 is the next row", UINT32_MAX, 20, 0, 0, 10, leave, Range(20, kWidth)},
        {"row 15 of 16 clears left of its start", 14, 64, 15, 12, 30, leave, Range(0, 12)},
        {"row 15 of 16 from column 0 clears nothing", 14, 64, 15, 0, 30, leave, {}},
        {"row 31 likewise", 30, 40, 31, 5, 30, leave, Range(0, 5)},
        {"same row 15 with a gap clears the gap", 15, 20, 15, 30, 40, leave, Range(20, 30)},
        {"same row 15 without a gap", 15, 30, 15, 30, 40, leave, {}},
        {"same row 15, gap after a full previous run", 15, 64, 15, 10, 20, leave, Range(0, 10)},
        {"same row with a gap leaves it on other rows", 14, 20, 14, 30, 40, leave, {}},
        {"colour: same row gap zeroes its end cells", 14, 20, 14, 30, 40, ends, {20, 29}},
        {"colour: one-cell gap", 14, 20, 14, 21, 40, ends, {20}},
        {"colour: same row 15 clears the gap", 15, 20, 15, 30, 40, ends, Range(20, 30)},
        {"row 16 after a partial row clears its tail", 15, 40, 16, 0, 10, leave, Range(40, kWidth)},
        {"row 16 after a full row clears nothing", 15, 64, 16, 0, 10, leave, {}},
        {"row 16 after an empty previous end", 15, 0, 16, 0, 10, leave, {}},
        {"an earlier row clears nothing", 20, 10, 18, 30, 40, leave, {}},
    };
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunHistory history{c.prevRow, c.prevEnd};
        // Different nonzero fills make a cleared cell visible and show if one line's values end up
        // in the other.
        std::vector<int32_t> a(kWidth, 7), b(kWidth, 9);
        std::vector<int32_t> guardedA(kWidth + 2 * kErrorLineGuard, 5), guardedB = guardedA;
        // Each pointer is at column 0, past the left guard, so negative columns down to
        // -kErrorLineGuard stay inside the vector.
        int32_t* lines[] = {guardedA.data() + kErrorLineGuard, guardedB.data() + kErrorLineGuard};
        std::copy(a.begin(), a.end(), lines[0]);
        std::copy(b.begin(), b.end(), lines[1]);
        BeginErrorRun(history, kWidth, c.row, c.start, c.end, lines, 2, c.gap);
        a.assign(lines[0], lines[0] + kWidth);
        b.assign(lines[1], lines[1] + kWidth);
        // Guards are never read; they are emptied so that they cannot overflow over a long job.
        for (const auto* line : {&guardedA, &guardedB}) {
            EXPECT_TRUE(std::all_of(line->begin(), line->begin() + kErrorLineGuard, [](int32_t v) { return v == 0; }));
            EXPECT_TRUE(std::all_of(line->end() - kErrorLineGuard, line->end(), [](int32_t v) { return v == 0; }));
        }
        // The history must move to the new run even when nothing is cleared or the row goes back,
        // as from 20 to 18.
        EXPECT_EQ(history.prevRow, c.row);
        EXPECT_EQ(history.prevEnd, c.end);
        // Starting from the fills and zeroing just the listed columns makes the comparison fail on
        // a cell cleared in excess as well as on one missed.
        std::vector<int32_t> expectA(kWidth, 7), expectB(kWidth, 9);
        for (int32_t x : c.cleared) expectA[x] = expectB[x] = 0;
        EXPECT_EQ(a, expectA);
        EXPECT_EQ(b, expectB);
    }
}

}  // namespace
}  // namespace sontra52

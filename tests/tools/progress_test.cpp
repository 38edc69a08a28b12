// The bar of a -j run over several images: pages of different heights start
// while others are half done, and the bar must never move back, must give
// each finished page exactly its share, and must end at the whole.
#include "common/progress.h"

#include <gtest/gtest.h>

namespace sontra52::tools {
namespace {

TEST(ProgressBar, PagesStartingLateNeverMoveItBack) {
    constexpr uint64_t kShare = 1000;
    struct Step {
        int page;
        uint64_t rows;
    };
    // Three pages of 7, 8419 and 64 rows; the last two start once the first
    // has begun, rows arrive in bands of uneven size, and one page reports
    // more rows than it has.
    const uint64_t heights[] = {7, 8419, 64};
    const Step steps[] = {{0, 3}, {1, 64}, {0, 3}, {2, 10}, {1, 4000}, {2, 54}, {0, 5}, {1, 4355}};
    Progress bar;
    StartProgress(&bar, "printing", 3 * kShare, true);
    ProgressPart parts[3];
    bool started[3] = {};
    double last = ProgressFraction(&bar);
    EXPECT_EQ(last, 0.0);
    for (const Step& step : steps) {
        if (!started[step.page]) {
            StartProgressPart(&parts[step.page], &bar, kShare, heights[step.page]);
            started[step.page] = true;
        }
        AdvanceProgressPart(&parts[step.page], step.rows);
        const double now = ProgressFraction(&bar);
        EXPECT_GE(now, last) << "page " << step.page;
        last = now;
        if (step.page == 0 && parts[0].done == heights[0]) {
            EXPECT_EQ(parts[0].reported, kShare);
        }
    }
    EXPECT_EQ(bar.done, 3 * kShare);
    EXPECT_EQ(ProgressFraction(&bar), 1.0);
}

TEST(ProgressBar, APartWithoutABarCountsForNobody) {
    ProgressPart part;
    StartProgressPart(&part, nullptr, 10, 5);
    AdvanceProgressPart(&part, 5);
    EXPECT_EQ(part.reported, 0u);
}

}  // namespace
}  // namespace sontra52::tools

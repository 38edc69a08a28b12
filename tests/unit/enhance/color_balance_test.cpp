/*
 * Runs three in-place corrections over cyan, magenta and yellow triples and compares the outcome
 * with hand-worked results. The function under test travels in the table row as a pointer, so a
 * single loop serves all three and a new case is just a new row. The inks themselves decide which
 * of the three percentages counts: the largest ink picks it for the dominant trim, the smallest
 * for the two pair corrections.
 */
#include "enhance/color_balance.h"

#include <gtest/gtest.h>

namespace sontra52 {
namespace {

using Correction = void (*)(int32_t*, int32_t*, int32_t*, int32_t, int32_t, int32_t);

struct Case {
    const char* name;
    Correction correction;
    int32_t in[3];
    // Same order as the inks. Rows often fill the entries that must not count, so that picking the
    // wrong one changes the result.
    int32_t percent[3];
    int32_t expected[3];
};

TEST(ColorBalance, WorkedExamples) {
    // The dominant trim scales the gap from largest to middle ink: (200 - 150) * 255 / 100 =
    // 127.5, which leaves 73 of 200. The pair corrections scale the gap from middle to smallest:
    // 255 * 128 / 100 = 326.4 lifts 255 to 581, as that one has a floor of 0 but no ceiling. The
    // shift limits its results to 0..255.
    const Case cases[] = {
        {"dominant cyan 50", TrimDominantInk, {200, 100, 50}, {50, 0, 0}, {150, 100, 50}},
        {"dominant tie", TrimDominantInk, {200, 200, 50}, {50, 50, 50}, {200, 200, 50}},
        {"dominant 255", TrimDominantInk, {200, 150, 0}, {255, 0, 0}, {73, 150, 0}},
        {"dominant floored", TrimDominantInk, {60, 20, 0}, {255, 0, 0}, {0, 20, 0}},
        {"dominant magenta uses its own", TrimDominantInk, {100, 200, 50}, {50, 40, 90}, {100, 160, 50}},
        {"dominant yellow toward larger", TrimDominantInk, {120, 20, 220}, {0, 0, 50}, {120, 20, 170}},
        {"dominant other percent unused", TrimDominantInk, {100, 200, 50}, {50, 0, 50}, {100, 200, 50}},

        {"pair cyan 20", TrimInkPair, {50, 200, 150}, {20, 0, 0}, {50, 180, 130}},
        {"pair cyan -20", TrimInkPair, {50, 200, 150}, {-20, 0, 0}, {50, 220, 170}},
        {"pair floored", TrimInkPair, {0, 5, 200}, {127, 0, 0}, {0, 0, 194}},
        {"pair magenta smallest", TrimInkPair, {200, 50, 150}, {0, 20, 0}, {180, 50, 130}},
        {"pair no upper limit", TrimInkPair, {0, 255, 255}, {-128, 0, 0}, {0, 581, 581}},
        {"pair tie at the bottom", TrimInkPair, {50, 50, 200}, {90, 90, 90}, {50, 50, 200}},

        {"shift cyan 25 lowers magenta", ShiftInkPair, {50, 200, 150}, {25, 0, 0}, {50, 175, 150}},
        {"shift cyan -25 lowers yellow", ShiftInkPair, {50, 200, 150}, {-25, 0, 0}, {50, 200, 125}},
        {"shift magenta lowers yellow", ShiftInkPair, {200, 50, 100}, {0, 50, 0}, {200, 50, 75}},
        {"shift magenta negative lowers cyan", ShiftInkPair, {200, 50, 100}, {0, -50, 0}, {175, 50, 100}},
        {"shift yellow lowers cyan", ShiftInkPair, {100, 150, 50}, {0, 0, 50}, {75, 150, 50}},
        {"shift yellow negative lowers magenta", ShiftInkPair, {100, 150, 50}, {0, 0, -50}, {100, 125, 50}},
        {"shift half rounds up", ShiftInkPair, {0, 10, 20}, {5, 0, 0}, {0, 9, 20}},
        {"shift below half", ShiftInkPair, {0, 10, 20}, {4, 0, 0}, {0, 10, 20}},
        {"shift limits", ShiftInkPair, {10, 300, 260}, {0, 0, 0}, {10, 255, 255}},
        {"shift limits below", ShiftInkPair, {-5, 10, 20}, {0, 0, 0}, {0, 10, 20}},
        {"shift gray", ShiftInkPair, {100, 100, 100}, {127, 127, 127}, {100, 100, 100}},
        {"shift large gap", ShiftInkPair, {0, 581, 581}, {-128, 0, 0}, {0, 255, 0}},
    };
    for (const Case& c : cases) {
        // The corrections write through their pointers, so they get a copy and the const table
        // stays intact.
        int32_t v[3] = {c.in[0], c.in[1], c.in[2]};
        c.correction(&v[0], &v[1], &v[2], c.percent[0], c.percent[1], c.percent[2]);
        EXPECT_EQ(v[0], c.expected[0]) << c.name;
        EXPECT_EQ(v[1], c.expected[1]) << c.name;
        EXPECT_EQ(v[2], c.expected[2]) << c.name;
    }
}

}  // namespace
}  // namespace sontra52

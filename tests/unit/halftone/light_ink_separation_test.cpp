#include "halftone/light_ink_separation.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace sontra52 {
namespace {

using Node = std::array<uint8_t, 6>;

TEST(SeparateLightInks, TradesLightForDarkInk) {
    struct {
        Node before, after;
    } const cases[] = {
        {{100, 150, 50, 60, 10, 20}, {108, 126, 50, 60, 10, 20}},
        {{200, 120, 0, 0, 0, 100}, {155, 0, 0, 0, 0, 100}},  // light ink used up, dark limited by black
        {{0, 240, 0, 255, 0, 0}, {0, 240, 1, 252, 0, 0}},
        {{100, 100, 0, 0, 7, 54}, {100, 100, 0, 0, 7, 54}},  // L + K + D = 254: left alone
        {{0, 0, 255, 255, 255, 255}, {0, 0, 0, 0, 255, 255}},
        {{254, 255, 0, 255, 3, 0}, {254, 0, 1, 252, 3, 0}},  // every byte of a pair at most 254
        // The light ink runs out and a third of it goes to the dark ink,
        // with neither the black nor the 254 limit deciding the result.
        {{170, 251, 0, 0, 0, 0}, {253, 0, 0, 0, 0, 0}},
        {{0, 0, 171, 250, 9, 0}, {0, 0, 254, 0, 9, 0}},
        {{170, 251, 171, 250, 0, 0}, {253, 0, 254, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Node node = c.before;
        SeparateLightInks(node.data());
        EXPECT_EQ(node, c.after);
    }
}

TEST(SeparateLightInks, NeverRaisesLightInkNorLetsDarkAndBlackExceed255) {
    std::mt19937 random(52);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int trial = 0; trial < 20000; ++trial) {
        Node before;
        for (uint8_t& b : before) b = static_cast<uint8_t>(byte(random));
        Node after = before;
        SeparateLightInks(after.data());
        ASSERT_LE(after[1], before[1]);
        ASSERT_LE(after[3], before[3]);
        ASSERT_LE(after[0] + after[5], 255);
        ASSERT_LE(after[2] + after[5], 255);
        ASSERT_EQ(after[4], before[4]);
        ASSERT_EQ(after[5], before[5]);
    }
}

}  // namespace
}  // namespace sontra52

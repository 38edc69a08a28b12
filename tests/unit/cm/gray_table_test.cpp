#include "cm/gray_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "grid_fixture.h"

namespace sontra52 {
namespace {

using testing::GridFixture;

// A 4 x 4 x 4 grid of 4 channels holds 256 bytes: byte v starts as v, so the
// table after the curve is the curve itself.
std::vector<uint8_t> DensityCurve(int32_t low, int32_t high) {
    GridFixture grid({0, 85, 170, 255}, 4);
    for (size_t v = 0; v < 256; ++v) grid.table[v] = static_cast<uint8_t>(v);
    grid.lut.densityLow = low;
    grid.lut.densityHigh = high;
    EXPECT_EQ(ApplyDensityCurve(&grid.instance), 0);
    return grid.table;
}

TEST(DensityCurve, KnownPoints) {
    const struct {
        int32_t low, high;
        uint8_t v, result;
    } cases[] = {
        {250, 100, 0, 0},
        {250, 100, 1, 0},
        {250, 100, 16, 7},
        {250, 100, 64, 35},
        {250, 100, 128, 94},
        {250, 100, 192, 176},
        {250, 100, 254, 254},
        {250, 100, 255, 255},
        {350, 100, 16, 5},
        {350, 100, 64, 27},
        {350, 100, 128, 79},
        {350, 100, 192, 167},
        {500, 100, 16, 4},
        {500, 100, 64, 20},
        {500, 100, 128, 64},
        {500, 100, 192, 154},
        // Percentages below 100 would grow the value beyond a byte: limited.
        {50, 50, 200, 255},
        {50, 50, 100, 201},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DensityCurve(c.low, c.high)[c.v], c.result) << c.low << "/" << c.high << " at " << int{c.v};
    }
}

TEST(DensityCurve, NeutralOrDegeneratePercentagesLeaveTheTable) {
    const struct { int32_t low, high; } cases[] = {{100, 100}, {0, 0}, {-100, -100}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> table = DensityCurve(c.low, c.high);
        for (size_t v = 0; v < 256; ++v) ASSERT_EQ(table[v], v) << c.low << "/" << c.high << " at " << v;
    }
    // Extreme header values must not overflow on the way.
    const std::vector<uint8_t> extreme = DensityCurve(32767, -32768);
    EXPECT_EQ(extreme[0], 0);
}

TEST(GrayToBlack, TakesTheLastChannelAndReservesThePaperValue) {
    struct Case {
        const char* name;
        int32_t tableType;
        std::vector<uint8_t> grayBlack;  // black of nodes (j, j, j) on axis 0, 128, 255
        std::vector<std::pair<int, uint8_t>> entries;
    };
    const Case cases[] = {
        // Black falls from 255 to 0 along the gray axis.
        {"type 0", 0, {255, 127, 0}, {{0, 254}, {1, 254}, {128, 127}, {254, 1}, {255, 0}}},
        {"type 0 all black", 0, {255, 255, 255}, {{0, 254}, {200, 254}, {254, 254}, {255, 255}}},
        // No black for light grays: every level but white gets at least 1.
        {"type 1 light grays", 1, {255, 0, 0}, {{0, 255}, {127, 1}, {128, 1}, {254, 1}, {255, 0}}},
        {"type 3 light grays", 3, {255, 0, 0}, {{64, 127}, {200, 1}, {255, 0}}},
    };
    for (const Case& c : cases) {
        GridFixture grid({0, 128, 255}, 4);
        grid.lut.tableType = c.tableType;
        for (int j = 0; j < 3; ++j) {
            uint8_t* node = grid.Node(j, j, j);
            node[0] = 77;  // colour channels never reach the table
            node[3] = c.grayBlack[static_cast<size_t>(j)];
        }
        EXPECT_EQ(BuildGrayToBlack(&grid.instance), 0) << c.name;
        for (const auto& [level, value] : c.entries) {
            EXPECT_EQ(grid.lut.grayToBlack[level], value) << c.name << " level " << level;
        }
    }
}

}  // namespace
}  // namespace sontra52

#include "cm/convert_grid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "grid_fixture.h"

namespace sontra52 {
namespace {

using testing::GridFixture;

std::vector<uint8_t> Convert(const GridFixture& grid, uint8_t in0, uint8_t in1, uint8_t in2) {
    const uint8_t pixel[4] = {0xEE, in0, in1, in2};
    std::vector<uint8_t> out(static_cast<size_t>(grid.lut.channels));
    EXPECT_EQ(ConvertGrid(&grid.instance, 1, pixel, out.data()), 0);
    return out;
}

// On a two-point grid W = 255, so with corner Pxyz holding 255 in channel
// 4x + 2y + z and 0 elsewhere, each output channel is its corner's weight.
TEST(ConvertGrid, TetrahedronAndWeightsFollowTheComparisons) {
    GridFixture grid({0, 255}, 8);
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y)
            for (int z = 0; z < 2; ++z) grid.Node(x, y, z)[4 * x + 2 * y + z] = 255;

    struct Case {
        uint8_t d0, d1, d2;
        std::vector<uint8_t> weights;  // P000 .. P111
    };
    const Case cases[] = {
        {10, 20, 30, {225, 10, 0, 10, 0, 0, 0, 10}},  // d2 > d1 > d0
        {10, 30, 20, {225, 0, 10, 10, 0, 0, 0, 10}},  // d1 >= d2 > d0
        {10, 20, 20, {235, 0, 0, 10, 0, 0, 0, 10}},   // d1 = d2 > d0: second row
        {20, 30, 10, {225, 0, 10, 0, 0, 0, 10, 10}},  // d1 > d0 >= d2
        {20, 10, 30, {225, 10, 0, 0, 0, 10, 0, 10}},  // d2 > d0 >= d1
        {30, 10, 20, {225, 0, 0, 0, 10, 10, 0, 10}},  // d0 >= d2 > d1
        {20, 10, 20, {235, 0, 0, 0, 0, 10, 0, 10}},   // d2 = d0 > d1: fifth row
        {30, 20, 10, {225, 0, 0, 0, 10, 0, 10, 10}},  // d0 >= d1 >= d2
        {20, 20, 10, {235, 0, 0, 0, 0, 0, 10, 10}},   // d1 = d0 > d2: sixth row, not third
        {20, 20, 20, {235, 0, 0, 0, 0, 0, 0, 20}},    // all equal: last row
        {0, 0, 0, {255, 0, 0, 0, 0, 0, 0, 0}},       {255, 255, 255, {0, 0, 0, 0, 0, 0, 0, 255}},
        {255, 0, 0, {0, 0, 0, 0, 255, 0, 0, 0}},     {0, 255, 255, {0, 0, 0, 255, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Convert(grid, c.d0, c.d1, c.d2), c.weights) << int{c.d0} << "," << int{c.d1} << "," << int{c.d2};
    }
}

TEST(ConvertGrid, GridPositionsGiveTheirNodesExactly) {
    const std::vector<uint8_t> axis = {0, 10, 100, 200, 255};
    GridFixture grid(axis, 3);
    for (size_t k = 0; k < grid.table.size(); ++k) grid.table[k] = static_cast<uint8_t>(k * 37 + 11);
    for (int i0 = 0; i0 < 5; ++i0)
        for (int i1 = 0; i1 < 5; ++i1)
            for (int i2 = 0; i2 < 5; ++i2) {
                const uint8_t* node = grid.Node(i0, i1, i2);
                EXPECT_EQ(Convert(grid, axis[static_cast<size_t>(i0)], axis[static_cast<size_t>(i1)],
                                  axis[static_cast<size_t>(i2)]),
                          (std::vector<uint8_t>{node, node + 3}))
                    << i0 << i1 << i2;
            }
}

// Fractions count in units of the axis-0 cell, whatever the other axes' cells.
TEST(ConvertGrid, HalfwayOnAnotherAxisIsHalfTheAxisZeroCell) {
    const struct {
        uint8_t axis1Middle;
        uint8_t in1;
    } cases[] = {{200, 100}, {20, 10}, {254, 127}};
    for (const auto& c : cases) {
        GridFixture grid({0, 51, 255}, 1);
        const uint8_t axis1[3] = {0, c.axis1Middle, 255};
        std::memcpy(grid.lut.axis1, axis1, 3);
        // 255 on every node whose axis-1 index is 1 or 2: the output is
        // 255 x d1 / W with W = 51 and d1 = 25.
        for (int i0 = 0; i0 < 3; ++i0)
            for (int i1 = 1; i1 < 3; ++i1)
                for (int i2 = 0; i2 < 3; ++i2) grid.Node(i0, i1, i2)[0] = 255;
        EXPECT_EQ(Convert(grid, 0, c.in1, 0)[0], 255 * 25 / 51) << int{c.axis1Middle};
    }
}

TEST(ConvertGrid, RunsFollowPixelStrideAndOffsets) {
    GridFixture grid({0, 255}, 2);
    grid.Node(1, 0, 0)[0] = 255;  // channel 0 follows input 0
    grid.Node(0, 0, 1)[1] = 255;  // channel 1 follows input 2
    grid.Node(1, 0, 1)[0] = grid.Node(1, 0, 1)[1] = 255;
    grid.Node(1, 1, 0)[0] = grid.Node(0, 1, 1)[1] = 255;
    grid.Node(1, 1, 1)[0] = grid.Node(1, 1, 1)[1] = 255;
    grid.instance.pixelStride = 3;
    grid.instance.channelOffset[0] = 2;
    grid.instance.channelOffset[1] = 1;
    grid.instance.channelOffset[2] = 0;
    const uint8_t source[6] = {7, 0, 100, 0, 0, 255};  // (in0, in1, in2) = (100, 0, 7), (255, 0, 0)
    uint8_t out[5] = {1, 2, 3, 4, 0xAA};
    EXPECT_EQ(ConvertGrid(&grid.instance, 2, source, out), 0);
    EXPECT_EQ((std::vector<uint8_t>{out, out + 5}), (std::vector<uint8_t>{100, 7, 255, 0, 0xAA}));

    uint8_t untouched[2] = {5, 6};
    EXPECT_EQ(ConvertGrid(&grid.instance, 0, source, untouched), 0);
    EXPECT_EQ(untouched[0], 5);
    EXPECT_EQ(untouched[1], 6);
}

}  // namespace
}  // namespace sontra52

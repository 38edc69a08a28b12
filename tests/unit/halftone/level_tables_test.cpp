// The per-level tables of the matrix step, each built on its own.
#include <gtest/gtest.h>

#include <vector>

#include "engine_fixture.h"
#include "halftone/dot_tables.h"
#include "halftone/grid_step_table.h"
#include "halftone/kernel_levels.h"
#include "halftone/threshold_table.h"

namespace sontra52 {
namespace {

using testing::EngineMode;

TEST(DotValueTable, FollowsTheDensityParabola) {
    int16_t d[256];
    ASSERT_EQ(BuildDotValueTable(4, 250, 100, d), 0);
    EXPECT_EQ(d[0], 637);
    EXPECT_EQ(d[128], 349);
    EXPECT_EQ(d[255], 255);

    // Ink set 3 ignores the densities: every dot is worth 255.
    ASSERT_EQ(BuildDotValueTable(3, 500, 40, d), 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(d[i], 255) << i;
}

TEST(DotValueTable, RefusesDensitiesThatGiveNoUsableDotValue) {
    int16_t d[256];
    struct {
        int32_t low, high;
    } const refused[] = {
        {250, 0},        // D[255] = 0 would divide the dot counts by zero
        {250, -100},     // negative dot values
        {500, 20000},    // beyond 16 bits
        {250, 2000000},  // the 32-bit formula would overflow
    };
    for (const auto& c : refused) EXPECT_EQ(BuildDotValueTable(0, c.low, c.high, d), 768) << c.low << "/" << c.high;
}

TEST(DotCountTable, CountsCellsPerLevel) {
    int16_t d[256];
    int32_t c[256];
    ASSERT_EQ(BuildDotValueTable(3, 0, 0, d), 0);
    BuildDotCountTable(d, 4096, c);
    // N x i / 255 with the fraction rounded up from 0.4: 16 per level at first,
    // one more once the drift of 16/255 per level has added up.
    const struct {
        int level, count;
    } counts[] = {{0, 0}, {1, 16}, {2, 32}, {3, 48}, {10, 161}, {128, 2056}, {254, 4080}, {255, 4096}};
    for (const auto& e : counts) EXPECT_EQ(c[e.level], e.count) << e.level;

    BuildDotCountTable(d, 64 * 32, c);
    EXPECT_EQ(c[128], 1028);
    EXPECT_EQ(c[255], 2048);

    // The largest matrix still counts without overflow.
    BuildDotCountTable(d, kMaxMatrixCells, c);
    EXPECT_EQ(c[255], kMaxMatrixCells);

    ASSERT_EQ(BuildDotValueTable(0, 250, 100, d), 0);
    BuildDotCountTable(d, 4096, c);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[128], ((200 * 4096 * 128) / 349 + 80) / 200);
    EXPECT_EQ(c[255], 4096);
}

TEST(DotCountTable, ComposesWithTheLevelTable) {
    int32_t counts[256], scratch[256];
    int16_t levels[256];
    for (int i = 0; i < 256; ++i) {
        counts[i] = 1000 + i;
        levels[i] = static_cast<int16_t>(255 - i);
    }
    ComposeDotCounts(counts, levels, scratch);
    // Reads the unchanged counts, not those already overwritten.
    for (int j = 0; j < 256; ++j) ASSERT_EQ(counts[j], 1000 + 255 - j) << j;
}

TEST(GridStepTable, GivesLowerNodeAndItsWeight) {
    GridStep g[256];
    const uint8_t twoPoints[2] = {0, 255};
    BuildGridStepTable(twoPoints, g);
    struct {
        int level, node, weight;
    } const cases[] = {{0, 0, 255}, {1, 0, 254}, {128, 0, 127}, {254, 0, 1}, {255, 1, 255}};
    for (const auto& c : cases) {
        EXPECT_EQ(g[c.level].node, c.node) << c.level;
        EXPECT_EQ(g[c.level].weight, c.weight) << c.level;
    }

    const uint8_t threePoints[3] = {0, 100, 255};
    BuildGridStepTable(threePoints, g);
    EXPECT_EQ(g[50].node, 0);
    EXPECT_EQ(g[50].weight, 127);  // (100 - 50) x 255 / 100
    EXPECT_EQ(g[100].node, 1);
    EXPECT_EQ(g[100].weight, 255);
    EXPECT_EQ(g[101].node, 1);
    EXPECT_EQ(g[101].weight, (154 * 255) / 155);
}

// Every level of several axes: the lower node is the breakpoint at or below
// the level, and its weight is the share of the upper distance rounded down,
// w x step <= (upper - v) x 255 < (w + 1) x step. Rounding up, to nearest or
// by a bias shows at some level of the uneven axes.
TEST(GridStepTable, WeightsAreTheUpperDistanceRoundedDownAtEveryLevel) {
    std::vector<std::vector<uint8_t>> axes = {{0, 255}, {0, 100, 255}, {0, 1, 2, 3, 250, 252, 255}};
    std::vector<uint8_t> uneven = {0};
    for (int k = 1; k < 31; ++k) uneven.push_back(static_cast<uint8_t>(k * k * 225 / (31 * 31) + k));
    uneven.push_back(255);
    axes.push_back(uneven);
    for (const std::vector<uint8_t>& axis : axes) {
        SCOPED_TRACE(::testing::Message() << axis.size() << " points");
        GridStep g[256];
        BuildGridStepTable(axis.data(), g);
        size_t k = 0;
        for (int v = 0; v < 256; ++v) {
            while (axis[k + 1] <= v && k + 2 < axis.size()) ++k;
            if (v == axis[k] || v == 255) {
                EXPECT_EQ(g[v].node, v == 255 ? axis.size() - 1 : k) << v;
                EXPECT_EQ(g[v].weight, 255) << v;
                continue;
            }
            const int step = axis[k + 1] - axis[k];
            const int share = (axis[k + 1] - v) * 255;
            ASSERT_EQ(g[v].node, k) << v;
            EXPECT_LE(g[v].weight * step, share) << v;
            EXPECT_GT((g[v].weight + 1) * step, share) << v;
        }
    }
}

TEST(ThresholdTable, FixedInkSet) {
    int32_t t[kThresholdEntries];
    BuildThresholdTable(3, nullptr, t);
    const int32_t head[] = {64, 37, 41, 47, 48, 48, 49, 50, 51, 51, 52, 53, 54, 54, 55, 56, 57};
    for (int i = 0; i < 17; ++i) EXPECT_EQ(t[i], head[i]) << i;
    EXPECT_EQ(t[17], 66);
    EXPECT_EQ(t[255], 199);
    for (int i = 256; i < kThresholdEntries; ++i) ASSERT_EQ(t[i], 199) << i;
}

TEST(ThresholdTable, DensityInkSets) {
    int32_t t[kThresholdEntries];
    int16_t d[256];
    // With every dot worth 255 the scaling keeps the ramp, so only the fading
    // bias (2540 - 20k) / 128 is added to the bent ramp.
    ASSERT_EQ(BuildDotValueTable(0, 100, 100, d), 0);
    BuildThresholdTable(0, d, t);
    auto ramp = [&](int i) { return t[i] - (2540 - 20 * (i - 1)) / 128; };
    const int32_t low[9] = {22, 25, 28, 31, 34, 37, 40, 43, 46};
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(ramp(1 + k), low[k]) << 1 + k;
        EXPECT_EQ(ramp(254 - k), 255 - low[k]) << 254 - k;
    }
    EXPECT_EQ(ramp(10), (130 + 18) / 3);
    EXPECT_EQ(ramp(245), (130 + 2 * 244) / 3);
    EXPECT_EQ(t[0], 128);
    EXPECT_EQ(t[255], 128);
    for (int i = 256; i < kThresholdEntries; ++i) ASSERT_EQ(t[i], 0) << i;

    // Dot values above full scale raise the thresholds of their levels.
    ASSERT_EQ(BuildDotValueTable(0, 250, 100, d), 0);
    BuildThresholdTable(0, d, t);
    EXPECT_EQ(t[1], (((d[1] - 255) / 3 + 255) * 22) / 255 + 2540 / 128);
    EXPECT_EQ(t[128], (((d[128] - 255) / 3 + 255) * ((130 + 2 * 127) / 3)) / 255 + (2540 - 20 * 127) / 128);
}

TEST(KernelLevels, ByResolutionAndDotSizeClass) {
    struct {
        int32_t inkSet, x, y, dotSize;
        int32_t rc;
        int32_t levels[4];
    } const cases[] = {
        {3, 1440, 720, 0, 0, {10, 4, 2, 0}},
        {3, 720, 720, 999, 0, {16, 4, 2, 0}},
        {3, 720, 360, 250, 0, {32, 8, 4, 0}},
        {0, 1440, 720, 250, 0, {17, 9, 4, 2}},
        {4, 1440, 720, 350, 0, {20, 10, 5, 3}},
        {0, 1440, 720, 500, 0, {52, 20, 8, 4}},
        {0, 360, 360, 250, 0, {32, 9, 4, 2}},
        {4, 720, 720, 350, 0, {37, 20, 5, 2}},
        {0, 720, 720, 500, 0, {55, 22, 8, 3}},
        {0, 720, 360, 250, 0, {56, 22, 11, 4}},
        {4, 2880, 1440, 350, 0, {59, 27, 12, 5}},
        {0, 720, 360, 500, 0, {60, 32, 14, 7}},
        {4, 360, 720, 250, 513, {}},
        {3, 360, 720, 250, 513, {}},
        {4, 720, 720, 300, 768, {}},
        {0, 720, 360, 0, 768, {}},
        {4, 360, 720, 300, 513, {}},  // the resolution is tested first
    };
    for (const auto& c : cases) {
        int32_t levels[4] = {-1, -1, -1, -1};
        const PrintMode mode = EngineMode(1, c.inkSet, c.x, c.y, 100);
        ASSERT_EQ(ChooseKernelLevels(mode, c.dotSize, levels), c.rc) << c.inkSet << " " << c.x << "x" << c.y;
        if (c.rc != 0) continue;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(levels[k], c.levels[k]) << c.x << "x" << c.y << " level " << k;
    }
}

}  // namespace
}  // namespace sontra52

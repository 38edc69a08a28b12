#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "dither_harness.h"

namespace sontra52::testing {
namespace {

// One pixel at column 0 of row 0 with matrix value `matrixValue`.
bool SingleDot(EngineFixture& fixture, uint8_t sourceByte, int32_t matrixValue) {
    fixture.matrix[0] = matrixValue;
    Planes planes(1, 4);
    EXPECT_EQ(RunEngine(DitherOnePlane, fixture, &sourceByte, planes, 0, 1, 0, 0), 0);
    return planes.Bit(0, 0);
}

TEST(DitherOnePlane, DotWhereMatrixValueIsBelowTheCount) {
    struct Case {
        int32_t count, matrixValue;
        bool dot;
    };
    // Matrix values are never negative in a loaded matrix; -1 shows that a
    // zero count sets no dot even then.
    const Case cases[] = {{100, 100, false}, {100, 99, true}, {1, 0, true},       {0, 0, false},
                          {0, -1, false},    {1, -1, true},   {4096, 4095, true}, {4096, 4096, false}};
    for (const Case& c : cases) {
        EngineFixture fixture = OnePlaneFixture();
        fixture.dotCount[77] = c.count;
        EXPECT_EQ(SingleDot(fixture, 77, c.matrixValue), c.dot) << c.count << " vs " << c.matrixValue;
    }
}

TEST(DitherOnePlane, TwoLevelInputUsesOnlyTheEndsOfTheTable) {
    EngineFixture fixture = OnePlaneFixture(0);
    std::fill(fixture.dotCount.begin(), fixture.dotCount.end(), 0);
    fixture.dotCount[0] = 1;       // dot at matrix value 0
    fixture.dotCount[255] = 0;     // no dot
    fixture.dotCount[128] = 0;     // would contradict C[0] if used
    fixture.dotCount[129] = 4096;  // would contradict C[255] if used
    const struct {
        uint8_t byte;
        bool dot;
    } cases[] = {{0, true}, {128, true}, {129, false}, {255, false}};
    for (const auto& c : cases) EXPECT_EQ(SingleDot(fixture, c.byte, 0), c.dot) << int{c.byte};
}

TEST(DitherOnePlane, SourceStepping) {
    // Byte 10 dots everywhere, byte 20 nowhere.
    auto fixture = [](int32_t inputStep) {
        EngineFixture f = OnePlaneFixture(3, inputStep);
        f.dotCount[10] = kCells;
        return f;
    };
    {
        // inputStep -1: the smaller of each pixel's two bytes, in either order.
        EngineFixture f = fixture(-1);
        f.dotCount[5] = 0;
        GuardedSource source({20, 10, 10, 20, 5, 10, 20, 255});
        Planes planes(1, 4);
        ASSERT_EQ(RunEngine(DitherOnePlane, f, source.data(), planes, 0, 4, 0, 0), 0);
        EXPECT_EQ(planes.Byte(0, 0), 0b1100'0000);
    }
    {
        // inputStep 1: pairs from the run's first pixel; count 3 reads two bytes.
        EngineFixture f = fixture(1);
        GuardedSource source({10, 20});
        Planes planes(1, 4);
        ASSERT_EQ(RunEngine(DitherOnePlane, f, source.data(), planes, 0, 3, 5, 0), 0);
        EXPECT_EQ(planes.Byte(0, 0), 0b1100'0000);
    }
    {
        // Any other inputStep: one byte per pixel; count 3 reads three bytes.
        EngineFixture f = fixture(2);
        GuardedSource source({10, 20, 10});
        Planes planes(1, 4);
        ASSERT_EQ(RunEngine(DitherOnePlane, f, source.data(), planes, 0, 3, 0, 0), 0);
        EXPECT_EQ(planes.Byte(0, 0), 0b1010'0000);
    }
}

TEST(DitherOnePlane, MatrixCellFollowsPageColumnAndRow) {
    // A 64 x 32 matrix whose only low value sits at row 7, column 5.
    EngineFixture fixture(EngineMode(3, 0, 720, 720, kLineWidth), 64, 32);
    std::fill(fixture.matrix.begin(), fixture.matrix.end(), 1000);
    fixture.matrix[7 * 64 + 5] = 0;
    fixture.dotCount[50] = 1;
    const std::vector<uint8_t> line(kLineWidth, 50);
    for (uint32_t row : {7u, 39u, 71u, 6u, 8u, 38u}) {
        const bool dotRow = row % 32 == 7;
        Planes planes(1, kLineWidth / 8);
        ASSERT_EQ(RunEngine(DitherOnePlane, fixture, line.data(), planes, 0, kLineWidth, 0, row), 0);
        for (int32_t column = 0; column < kLineWidth; ++column)
            ASSERT_EQ(planes.Bit(0, column), dotRow && column % 64 == 5) << "row " << row << " column " << column;
    }
    // A run that starts at column 60 meets the cell at its tenth pixel.
    Planes planes(1, 4);
    ASSERT_EQ(RunEngine(DitherOnePlane, fixture, line.data(), planes, 0, 20, 60, 39), 0);
    for (int32_t p = 0; p < 20; ++p) EXPECT_EQ(planes.Bit(0, p), p == 9) << p;
}

TEST(DitherOnePlane, FlatAreaGetsExactlyTheCountInEveryTile) {
    // A shuffled 64 x 64 matrix holding 0 .. 4,095 once each.
    EngineFixture fixture = OnePlaneFixture();
    std::iota(fixture.matrix.begin(), fixture.matrix.end(), 0);
    std::shuffle(fixture.matrix.begin(), fixture.matrix.end(), std::mt19937(52));
    const int32_t counts[] = {0, 1, 2048, 4095, 4096};
    for (int32_t count : counts) {
        fixture.dotCount[90] = count;
        const std::vector<uint8_t> line(kLineWidth, 90);
        // Four tiles across, two down, the rows starting 64 rows into the page.
        int32_t tileDots[2][4] = {};
        for (uint32_t row = 64; row < 192; ++row) {
            Planes planes(1, kLineWidth / 8);
            ASSERT_EQ(RunEngine(DitherOnePlane, fixture, line.data(), planes, 0, kLineWidth, 0, row), 0);
            for (int32_t column = 0; column < kLineWidth; ++column)
                tileDots[(row - 64) / 64][column / 64] += planes.Bit(0, column) ? 1 : 0;
        }
        for (const auto& tileRow : tileDots)
            for (int32_t dots : tileRow) EXPECT_EQ(dots, count);
    }
}

}  // namespace
}  // namespace sontra52::testing

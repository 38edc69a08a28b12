#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>

#include "dither_harness.h"

namespace sontra52::testing {
namespace {

constexpr uint32_t kPlane0 = 1, kPlane1 = 2, kPlane2 = 4, kPlane3 = 8;

void SetNode(EngineFixture& fixture, uint32_t node, const std::array<uint8_t, 4>& levels) {
    std::copy(levels.begin(), levels.end(), FourPlaneNode(fixture, node));
}

TEST(DitherFourPlanes, ComponentsAbove128PickTheCornerNode) {
    struct Case {
        std::vector<uint8_t> pixel;
        uint32_t node;
    };
    const Case cases[] = {
        {{128, 128, 128}, 0}, {{129, 0, 0}, 4}, {{0, 0, 129}, 1}, {{0, 200, 0}, 2}, {{255, 129, 128}, 6}};
    for (const Case& c : cases) {
        for (bool lastPixel : {false, true}) {
            EngineFixture fixture = FourPlaneFixture();
            fixture.dotCount[9] = kCells;
            SetNode(fixture, c.node, {0, 9, 0, 0});  // only this node dots, in plane 1
            const std::vector<uint8_t> source = Repeat(c.pixel, 2);
            Planes planes(4, 4);
            ASSERT_EQ(RunEngine(DitherFourPlanes, fixture, source.data(), planes, 0, lastPixel ? 1 : 2, 0, 0), 0);
            EXPECT_EQ(planes.DotsAt(0), kPlane1) << "node " << c.node;
        }
    }
}

TEST(DitherFourPlanes, WhitePixelsGetNoDotsInThePairLoop) {
    // Every node, white included, dots in every plane: only the white test
    // can leave a pixel empty.
    const std::vector<uint8_t> white = {129, 200, 255}, colour = {0, 0, 0};
    for (int32_t inputStep : {0, 1, -1}) {
        for (uint32_t whiteAt = 0; whiteAt < 4; ++whiteAt) {
            EngineFixture fixture = FourPlaneFixture(inputStep);
            for (uint32_t node = 0; node < 8; ++node) SetNode(fixture, node, {1, 1, 1, 1});
            fixture.dotCount[1] = kCells;
            // Five pixels: a pair loop of four and the odd last one.
            std::vector<uint8_t> source;
            const uint32_t values = inputStep == 1 ? 3 : 5;
            for (uint32_t v = 0; v < values; ++v) {
                const bool isWhite = inputStep == 1 ? v == whiteAt / 2 || v == 2 : v == whiteAt || v == 4;
                const auto& pixel = isWhite ? white : colour;
                source.insert(source.end(), pixel.begin(), pixel.end());
            }
            GuardedSource guarded(source);
            Planes planes(4, 4);
            ASSERT_EQ(RunEngine(DitherFourPlanes, fixture, guarded.data(), planes, 0, 5, 0, 0), 0);
            for (uint32_t p = 0; p < 4; ++p) {
                const bool isWhite = inputStep == 1 ? p / 2 == whiteAt / 2 : p == whiteAt;
                EXPECT_EQ(planes.DotsAt(p), isWhite ? 0u : 0xFu) << "inputStep " << inputStep << " pixel " << p;
            }
            // The odd last pixel is white too, but has no white test; its
            // stacked rules give plane 3 and plane 1.
            EXPECT_EQ(planes.DotsAt(4), kPlane3 | kPlane1) << "inputStep " << inputStep;
        }
    }
}

TEST(DitherFourPlanes, SecondPixelOfAPairUsesItsOwnTriple) {
    // Nodes 0 and 6 dot in different planes.
    for (int32_t inputStep : {0, -1, 1}) {
        EngineFixture fixture = FourPlaneFixture(inputStep);
        fixture.dotCount[1] = kCells;
        SetNode(fixture, 0, {0, 1, 0, 0});
        SetNode(fixture, 6, {0, 0, 1, 0});
        const std::vector<uint8_t> bytes = {0, 0, 0, 255, 255, 0, 0, 0, 0, 1, 2, 3};
        GuardedSource source(std::vector<uint8_t>(bytes.begin(), bytes.begin() + (inputStep == 1 ? 6 : 12)));
        Planes planes(4, 4);
        ASSERT_EQ(RunEngine(DitherFourPlanes, fixture, source.data(), planes, 0, 4, 0, 0), 0);
        // With inputStep 1 a triple serves a whole pair.
        const uint32_t expected[2][4] = {{kPlane1, kPlane2, kPlane1, kPlane1}, {kPlane1, kPlane1, kPlane2, kPlane2}};
        for (uint32_t p = 0; p < 4; ++p)
            EXPECT_EQ(planes.DotsAt(p), expected[inputStep == 1][p]) << "inputStep " << inputStep << " pixel " << p;
    }
}

// The planes that dot at each matrix value, for levels with counts t0..t3.
std::vector<uint32_t> Bands(const std::array<int32_t, 4>& counts, bool lastPixel) {
    EngineFixture fixture = FourPlaneFixture();
    SetNode(fixture, 0, {1, 2, 3, 4});
    for (int k = 0; k < 4; ++k) fixture.dotCount[k + 1] = counts[k];
    return DotsByMatrixValue(DitherFourPlanes, fixture, {0, 0, 0}, !lastPixel);
}

TEST(DitherFourPlanes, PlanesThreeAndZeroStackFromTheBottom) {
    struct Case {
        int32_t t3, t0;
        bool lastPixel;
        int32_t from, to;  // matrix values [from, to) ...
        uint32_t dots;     // ... dot in these planes
    };
    const Case cases[] = {
        // The bands fit: plane 0 right above plane 3.
        {10, 20, false, 0, 10, kPlane3},
        {10, 20, false, 10, 30, kPlane0},
        {10, 20, false, 30, kCells, 0},
        {10, 20, true, 0, 10, kPlane3},
        {10, 20, true, 10, 30, kPlane0},
        {10, 20, true, 30, kCells, 0},
        // Exactly M: still stacked, the top value stays empty.
        {2000, 2095, false, 0, 2000, kPlane3},
        {2000, 2095, false, 2000, 4095, kPlane0},
        {2000, 2095, false, 4095, kCells, 0},
        // 3,000 + 2,000 > M: plane 0 comes from the top and shares with plane 3.
        {3000, 2000, false, 0, 2096, kPlane3},
        {3000, 2000, false, 2096, 3000, kPlane3 | kPlane0},
        {3000, 2000, false, 3000, kCells, kPlane0},
        // The odd last pixel always stacks.
        {3000, 2000, true, 0, 3000, kPlane3},
        {3000, 2000, true, 3000, kCells, kPlane0},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> dots = Bands({c.t0, 0, 0, c.t3}, c.lastPixel);
        for (int32_t m = c.from; m < c.to; ++m)
            ASSERT_EQ(dots[m], c.dots) << "t3 " << c.t3 << " t0 " << c.t0 << " last " << c.lastPixel << " m " << m;
    }
}

TEST(DitherFourPlanes, PlanesOneAndTwoComeFromTheTop) {
    // t1 = t2 = 100: the pair loop gives both planes at the top hundred
    // values; the odd last pixel stacks plane 2 below plane 1.
    for (bool lastPixel : {false, true}) {
        const std::vector<uint32_t> dots = Bands({0, 100, 100, 0}, lastPixel);
        for (int32_t m = 0; m < kCells; ++m) {
            uint32_t expected = 0;
            if (m >= 3996)
                expected = lastPixel ? kPlane1 : kPlane1 | kPlane2;
            else if (m >= 3896 && lastPixel)
                expected = kPlane2;
            ASSERT_EQ(dots[m], expected) << "last " << lastPixel << " m " << m;
        }
    }
}

TEST(DitherFourPlanes, CountOneUsesTheLastPixelRulesAndStoresOneByte) {
    EngineFixture fixture = FourPlaneFixture();
    SetNode(fixture, 0, {1, 1, 1, 1});
    fixture.dotCount[1] = kCells;  // pair rules would dot every plane
    GuardedSource source({0, 0, 0});
    Planes planes(4, 4, 0xFF);
    ASSERT_EQ(RunEngine(DitherFourPlanes, fixture, source.data(), planes, 2, 1, 0, 0), 0);
    const uint8_t expected[4] = {0xC0, 0xE0, 0xC0, 0xE0};  // planes 3 and 1 only
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(planes.Byte(k, 0), expected[k]) << "plane " << k;
        EXPECT_EQ(planes.Byte(k, 1), 0xFF) << "plane " << k;
    }
}

TEST(DitherFourPlanes, PlanesThreeAndZeroNeverShareWhileTheirBandsFit) {
    std::mt19937 random(4);
    EngineFixture fixture = FourPlaneFixture();
    std::iota(fixture.matrix.begin(), fixture.matrix.end(), 0);
    std::shuffle(fixture.matrix.begin(), fixture.matrix.end(), random);
    for (uint8_t& b : fixture.table) b = static_cast<uint8_t>(random());
    // Any two counts add up to at most M.
    for (int32_t& c : fixture.dotCount) c = static_cast<int32_t>(random() % (kCells / 2));
    std::vector<uint8_t> source(kLineWidth * 3);
    int64_t plane3 = 0, plane0 = 0;
    for (uint32_t row = 0; row < 64; ++row) {
        for (uint8_t& b : source) b = static_cast<uint8_t>(random());
        Planes planes(4, kLineWidth / 8);
        ASSERT_EQ(RunEngine(DitherFourPlanes, fixture, source.data(), planes, 0, kLineWidth - 1, 0, row), 0);
        for (uint32_t p = 0; p + 1 < kLineWidth; ++p) {
            const uint32_t dots = planes.DotsAt(p);
            ASSERT_NE(dots & (kPlane3 | kPlane0), kPlane3 | kPlane0) << "row " << row << " pixel " << p;
            plane3 += (dots & kPlane3) != 0;
            plane0 += (dots & kPlane0) != 0;
        }
    }
    EXPECT_GT(plane3, 0);  // the property was put to the test
    EXPECT_GT(plane0, 0);
}

}  // namespace
}  // namespace sontra52::testing

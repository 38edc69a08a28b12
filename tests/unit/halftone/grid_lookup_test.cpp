#include "halftone/grid_lookup.h"

#include <gtest/gtest.h>

#include <vector>

#include "halftone/light_ink_separation.h"
#include "halftone_test_support.h"

namespace sontra52 {
namespace {

using testing::DistinctNode;
using testing::EvenGridAxis;
using testing::TestLut;

// 0, 16, 32, ..., 240, 255.
std::vector<uint8_t> Axis17() {
    std::vector<uint8_t> axis;
    for (int k = 0; k < 16; ++k) axis.push_back(static_cast<uint8_t>(16 * k));
    axis.push_back(255);
    return axis;
}

TEST(GridLookup, TurnsLevelsIntoIntervalAndRoundedFraction) {
    TestLut source(1, Axis17());
    ASSERT_EQ(source.lut.axis0[16], 255);
    GridLookup lookup;
    BuildGridLookup(source.lut, &lookup);
    struct {
        int32_t level, index, fraction;
    } const cases[] = {{0, 0, 0}, {8, 0, 64}, {16, 1, 0}, {17, 1, 8}, {240, 15, 0}, {241, 15, 9}, {255, 15, 128}};
    for (const auto& c : cases) {
        EXPECT_EQ(lookup.index[c.level], c.index) << c.level;
        EXPECT_EQ(lookup.fraction[c.level], c.fraction) << c.level;
    }
}

// Cell 0 of a three-point grid (0, 128, 255): below 128 a level is its own
// fraction. The corners differ enough that a wrong tetrahedron shows.
uint8_t CellCorners(int32_t i0, int32_t i1, int32_t i2, int32_t) {
    if (i0 > 1 || i1 > 1 || i2 > 1) return 0;
    constexpr uint8_t kCorner[2][2][2] = {{{0, 90}, {40, 30}}, {{10, 250}, {160, 70}}};
    return kCorner[i0][i1][i2];
}

TEST(GridLookup, InterpolatesInTheTetrahedronOfTheFractionOrder) {
    TestLut source(1, {0, 128, 255}, CellCorners);
    GridLookup lookup;
    BuildGridLookup(source.lut, &lookup);
    // Expected values worked out from the corner weights of each case.
    struct {
        int32_t f0, f1, f2;
        uint8_t expected;
    } const cases[] = {
        {100, 60, 20, 64},   // case 0
        {100, 20, 60, 92},   // case 1
        {60, 20, 100, 117},  // case 3
        {60, 100, 20, 73},   // case 4
        {20, 100, 60, 33},   // case 6
        {20, 60, 100, 48},   // case 7
        {50, 50, 50, 27},    // all equal: the main diagonal
        {90, 90, 30, 91},    // f1 = f0 > f2
        {90, 30, 90, 134},   // f2 = f0 > f1
        {30, 90, 90, 30},    // f2 = f1 > f0
        {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        uint8_t out = 0;
        Interpolate(c.f0, c.f1, c.f2, lookup, &out);
        EXPECT_EQ(out, c.expected) << c.f0 << "," << c.f1 << "," << c.f2;
    }
}

// A target record for source's channels on the given axis, with its own table.
struct Target {
    CmLut lut{};
    std::vector<uint8_t> bytes;
    Target(const CmLut& source, const std::vector<uint8_t>& axis) {
        lut = source;
        const auto p = static_cast<int32_t>(axis.size());
        lut.points0 = lut.points1 = lut.points2 = p;
        for (int32_t k = 0; k < p; ++k) lut.axis0[k] = lut.axis1[k] = lut.axis2[k] = axis[k];
        bytes.assign(static_cast<size_t>(p * p * p * source.channels), 0xAA);
        lut.table = bytes.data();
    }
};

std::vector<uint8_t> SourceNodesAt(const CmLut& source, const std::vector<int32_t>& nodes) {
    std::vector<uint8_t> out;
    const int32_t p = source.points0, c = source.channels;
    for (int32_t i : nodes)
        for (int32_t j : nodes)
            for (int32_t k : nodes)
                for (int32_t n = 0; n < c; ++n) out.push_back(source.table[((i * p + j) * p + k) * c + n]);
    return out;
}

TEST(Resample, OntoTheTwoPointGridCopiesTheCorners) {
    TestLut source(4, Axis17(), DistinctNode);
    Target target(source.lut, {0, 255});
    Resample(source.lut, target.lut, false);
    EXPECT_EQ(target.bytes, SourceNodesAt(source.lut, {0, 16}));
}

TEST(Resample, OntoTheSourceBreakpointsCopiesEveryNodeInTableOrder) {
    TestLut source(6, EvenGridAxis(), DistinctNode);
    Target target(source.lut, EvenGridAxis());
    Resample(source.lut, target.lut, false);
    std::vector<int32_t> all(32);
    for (int32_t k = 0; k < 32; ++k) all[k] = k;
    EXPECT_EQ(target.bytes, SourceNodesAt(source.lut, all));
}

TEST(Resample, SeparatesLightInksOnEveryNodeWhenAsked) {
    TestLut source(6, {0, 255}, [](int32_t i0, int32_t i1, int32_t i2, int32_t n) {
        return static_cast<uint8_t>(n == 5 ? 100 + 50 * i0 : 120 + 40 * i1 + 20 * i2);
    });
    Target target(source.lut, {0, 255});
    Resample(source.lut, target.lut, true);
    std::vector<uint8_t> expected = SourceNodesAt(source.lut, {0, 1});
    for (size_t node = 0; node < 8; ++node) SeparateLightInks(&expected[6 * node]);
    EXPECT_EQ(target.bytes, expected);
}

}  // namespace
}  // namespace sontra52

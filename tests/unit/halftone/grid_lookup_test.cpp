#include "halftone/grid_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "guarded_source.h"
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

// Straightforward resampling, written apart from the library's: the interval
// of each level by search, the tetrahedron by the fraction order, each node
// from its eight cell corners.
struct Straightforward {
    const CmLut& source;

    void Locate(int32_t level, int32_t& node, int32_t& fraction) const {
        const uint8_t* a = source.axis0;
        node = 0;
        while (node < source.points0 - 2 && a[node + 1] <= level) ++node;
        const int32_t d = a[node + 1] - a[node];
        fraction = ((level - a[node]) * 128 + d / 2) / d;
    }

    // Corners as bits (1: one step along axis 0, 2: axis 1, 4: axis 2) and weights.
    struct Corner {
        int32_t steps, weight;
    };
    static std::array<Corner, 4> Tetrahedron(int32_t f0, int32_t f1, int32_t f2) {
        if (f0 >= f1 && f1 >= f2) return {{{0, 128 - f0}, {1, f0 - f1}, {3, f1 - f2}, {7, f2}}};
        if (f0 >= f2 && f2 > f1) return {{{0, 128 - f0}, {1, f0 - f2}, {5, f2 - f1}, {7, f1}}};
        if (f2 > f0 && f0 >= f1) return {{{0, 128 - f2}, {4, f2 - f0}, {5, f0 - f1}, {7, f1}}};
        if (f1 > f0 && f0 >= f2) return {{{0, 128 - f1}, {2, f1 - f0}, {3, f0 - f2}, {7, f2}}};
        if (f1 >= f2 && f2 > f0) return {{{0, 128 - f1}, {2, f1 - f2}, {6, f2 - f0}, {7, f0}}};
        return {{{0, 128 - f2}, {4, f2 - f1}, {6, f1 - f0}, {7, f0}}};  // f2 > f1 > f0
    }

    std::vector<uint8_t> Resampled(const CmLut& target, bool separate) const {
        const int32_t p = source.points0, c = source.channels;
        std::vector<uint8_t> out;
        for (int32_t i = 0; i < target.points0; ++i) {
            for (int32_t j = 0; j < target.points1; ++j) {
                for (int32_t k = 0; k < target.points2; ++k) {
                    int32_t n[3], f[3];
                    Locate(target.axis0[i], n[0], f[0]);
                    Locate(target.axis1[j], n[1], f[1]);
                    Locate(target.axis2[k], n[2], f[2]);
                    uint8_t node[6] = {};
                    for (int32_t ch = 0; ch < c; ++ch) {
                        int32_t sum = 64;
                        for (const Corner& corner : Tetrahedron(f[0], f[1], f[2])) {
                            const int32_t at = ((n[0] + (corner.steps & 1)) * p + n[1] + (corner.steps >> 1 & 1)) * p +
                                               n[2] + (corner.steps >> 2);
                            sum += corner.weight * source.table[at * c + ch];
                        }
                        node[ch] = static_cast<uint8_t>(sum >> 7);
                    }
                    if (separate) SeparateLightInks(node);
                    out.insert(out.end(), node, node + c);
                }
            }
        }
        return out;
    }
};

// 0 and 255 with points - 2 distinct levels between them, in order.
std::vector<uint8_t> RandomAxis(std::mt19937& rng, int32_t points) {
    std::vector<uint8_t> levels(254);
    for (int32_t v = 1; v < 255; ++v) levels[v - 1] = static_cast<uint8_t>(v);
    std::shuffle(levels.begin(), levels.end(), rng);
    std::vector<uint8_t> axis(levels.begin(), levels.begin() + (points - 2));
    axis.push_back(0);
    axis.push_back(255);
    std::sort(axis.begin(), axis.end());
    return axis;
}

// Every code path against the straightforward resampling: random tables on
// uneven source grids (two points to the most an axis holds), onto three
// unequal random target axes, with and without the separation; six and four
// channels as the engines read them, and three, which takes the loop for any
// other count. Node bytes
// are either any byte or drawn from the levels where the separation's limits
// and divisions turn; the source ends at an inaccessible page and the target
// is followed by bytes that must stay untouched.
TEST(Resample, MatchesAStraightforwardResamplingOnEveryPath) {
    std::mt19937 rng(1405);
    constexpr uint8_t kEdgeLevels[] = {0, 1, 2, 3, 84, 85, 86, 126, 127, 128, 169, 170, 171, 253, 254, 255};
    std::vector<CodePath> paths = {CodePath::kReference};
    if (SupportedCodePath() != CodePath::kReference) paths.push_back(SupportedCodePath());
    for (int32_t trial = 0; trial < 48; ++trial) {
        const int32_t channels = trial % 6 == 5 ? 3 : trial % 3 == 2 ? 4 : 6;
        const bool separate = channels == 6 && trial % 2 == 0;
        const bool edgeBytes = trial % 4 >= 2;
        const int32_t sourcePoints = trial < 4 ? 2 : 2 + static_cast<int32_t>(rng() % 31);
        const std::vector<uint8_t> sourceAxis = RandomAxis(rng, sourcePoints);

        std::vector<uint8_t> nodes(static_cast<size_t>(sourcePoints * sourcePoints * sourcePoints * channels));
        for (uint8_t& b : nodes) b = edgeBytes ? kEdgeLevels[rng() % 16] : static_cast<uint8_t>(rng());
        const testing::GuardedSource guarded(nodes);
        CmLut source{};
        source.channels = channels;
        source.points0 = source.points1 = source.points2 = sourcePoints;
        std::copy(sourceAxis.begin(), sourceAxis.end(), source.axis0);
        source.table = const_cast<uint8_t*>(guarded.data());

        CmLut target = source;
        uint8_t* axes[3] = {target.axis0, target.axis1, target.axis2};
        int32_t* points[3] = {&target.points0, &target.points1, &target.points2};
        for (int32_t a = 0; a < 3; ++a) {
            *points[a] = trial % 8 == 1 ? 2 : 2 + static_cast<int32_t>(rng() % 31);
            const std::vector<uint8_t> axis = RandomAxis(rng, *points[a]);
            std::copy(axis.begin(), axis.end(), axes[a]);
        }
        const std::vector<uint8_t> expected = Straightforward{source}.Resampled(target, separate);
        for (const CodePath path : paths) {
            std::vector<uint8_t> bytes(expected.size() + 16, 0xA5);
            target.table = bytes.data();
            ResampleOnPath(source, target, separate, path);
            const std::vector<uint8_t> nodesOut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(expected.size()));
            ASSERT_EQ(nodesOut, expected) << "trial " << trial << " on " << CodePathName(path);
            ASSERT_EQ(std::vector<uint8_t>(bytes.end() - 16, bytes.end()), std::vector<uint8_t>(16, 0xA5))
                << "trial " << trial << " on " << CodePathName(path);
        }
    }
}

}  // namespace
}  // namespace sontra52

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>

#include "dither_harness.h"

namespace sontra52::testing {
namespace {

constexpr uint32_t kPlane0 = 1, kPlane1 = 2, kPlane2 = 4, kPlane3 = 8, kPlane4 = 16, kPlane5 = 32;

void SetNode(EngineFixture& fixture, int32_t x, int32_t y, int32_t z, const std::array<uint8_t, 6>& levels) {
    std::copy(levels.begin(), levels.end(), SixPlaneNode(fixture, x, y, z));
}

// Black (e5) dots everywhere at levels of at least `from`, nowhere below, so
// plane 3 shows whether a pixel's (smoothed) black level reached it.
void BlackFrom(EngineFixture& fixture, int32_t from) {
    for (int32_t level = 0; level < 256; ++level) fixture.dotCount[level] = level >= from ? kCells : 0;
}

std::vector<uint8_t> Pixels(const std::vector<std::array<uint8_t, 3>>& pixels) {
    std::vector<uint8_t> bytes;
    for (const auto& p : pixels) bytes.insert(bytes.end(), p.begin(), p.end());
    return bytes;
}

// The black plane of a run over `pixels` from column 0 of row 0.
std::vector<bool> BlackDots(EngineFixture& fixture, const std::vector<std::array<uint8_t, 3>>& pixels,
                            uint32_t start = 0) {
    const std::vector<uint8_t> source = Pixels(pixels);
    Planes planes(6, 8);
    EXPECT_EQ(
        RunEngine(DitherSixPlanes, fixture, source.data(), planes, 0, static_cast<uint32_t>(pixels.size()), start, 0),
        0);
    std::vector<bool> dots;
    for (std::size_t p = 0; p < pixels.size(); ++p) dots.push_back(planes.Bit(3, static_cast<int64_t>(p)));
    return dots;
}

constexpr std::array<uint8_t, 3> kWhite = {255, 255, 255};

TEST(DitherSixPlanes, ComponentsAddressTheNodeInOrder) {
    // Level v sits on node v / 8; only node (1, 2, 3) has black.
    for (bool lastPixel : {false, true}) {
        EngineFixture fixture = SixPlaneFixture();
        BlackFrom(fixture, 1);
        SetNode(fixture, 1, 2, 3, {0, 0, 0, 0, 0, 9});
        const struct {
            std::array<uint8_t, 3> pixel;
            bool dot;
        } cases[] = {{{8, 16, 24}, true},
                     {{15, 23, 31}, true},
                     {{24, 16, 8}, false},
                     {{8, 24, 16}, false},
                     {{16, 8, 24}, false}};
        for (const auto& c : cases) {
            const std::vector<bool> dots =
                lastPixel ? BlackDots(fixture, {c.pixel}) : BlackDots(fixture, {c.pixel, kWhite});
            EXPECT_EQ(dots[0], c.dot) << int{c.pixel[0]} << "," << int{c.pixel[1]} << "," << int{c.pixel[2]} << " last "
                                      << lastPixel;
        }
    }
}

TEST(DitherSixPlanes, SmoothsOnlyWithinOneStepOnEveryAxis) {
    // Level v sits on node v / 8. The pixel (16, 16, 16) on node (2, 2, 2)
    // has black 200, which averages with a previous black 0 to 100, below the
    // dot limit of 150; every other node has black 0.
    EngineFixture fixture = SixPlaneFixture();
    BlackFrom(fixture, 150);
    SetNode(fixture, 2, 2, 2, {0, 0, 0, 0, 0, 200});
    const std::array<uint8_t, 3> dark = {16, 16, 16};
    const struct {
        std::array<uint8_t, 3> previous;
        bool smoothed;
    } cases[] = {
        {{8, 8, 8}, true},    {{24, 24, 24}, true}, {{8, 24, 16}, true},   {{0, 16, 16}, false},
        {{16, 0, 16}, false}, {{16, 16, 0}, false}, {{32, 16, 16}, false}, {{16, 16, 40}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BlackDots(fixture, {c.previous, dark})[1], !c.smoothed)
            << int{c.previous[0]} << "," << int{c.previous[1]} << "," << int{c.previous[2]};
        // A white pixel between them changes nothing.
        EXPECT_EQ(BlackDots(fixture, {c.previous, kWhite, dark, kWhite})[2], !c.smoothed);
    }
}

TEST(DitherSixPlanes, FirstPixelOfACallIsNeverSmoothed) {
    EngineFixture fixture = SixPlaneFixture();
    BlackFrom(fixture, 150);
    SetNode(fixture, 1, 0, 0, {0, 0, 0, 0, 0, 200});
    EXPECT_EQ(BlackDots(fixture, {{8, 0, 0}, kWhite}), (std::vector<bool>{true, false}));
    // Even at node 0: the previous position starts two steps off the grid.
    SetNode(fixture, 0, 0, 0, {0, 0, 0, 0, 0, 200});
    EXPECT_EQ(BlackDots(fixture, {{0, 0, 0}, kWhite}), (std::vector<bool>{true, false}));
}

TEST(DitherSixPlanes, SmoothingRoundsByTheParityOfTheMatrixValue) {
    // Levels 100 and 101 average to 101 on an even matrix value, to 100 on an
    // odd one. Row-major matrix: the second pixel's value is its column.
    EngineFixture fixture = SixPlaneFixture();
    BlackFrom(fixture, 101);
    SetNode(fixture, 0, 0, 0, {0, 0, 0, 0, 0, 100});
    SetNode(fixture, 1, 0, 0, {0, 0, 0, 0, 0, 101});
    const std::array<uint8_t, 3> at100 = {0, 0, 0}, at101 = {8, 0, 0};
    EXPECT_EQ(BlackDots(fixture, {at100, at101}, 1), (std::vector<bool>{false, true}));   // column 2: even
    EXPECT_EQ(BlackDots(fixture, {at100, at101}, 2), (std::vector<bool>{false, false}));  // column 3: odd
}

TEST(DitherSixPlanes, NextPixelAveragesWithTheSmoothedLevel) {
    // Black 0 then 200 twice, at matrix values 0, 1, 2: the second pixel
    // gives (200 + 0) / 2 = 100, the third (200 + 100 + 1) / 2 = 150, where it
    // would give 200 against the node's own level.
    EngineFixture fixture = SixPlaneFixture();
    SetNode(fixture, 1, 0, 0, {0, 0, 0, 0, 0, 200});
    const std::array<uint8_t, 3> none = {0, 0, 0}, dark = {8, 0, 0};
    BlackFrom(fixture, 151);
    EXPECT_EQ(BlackDots(fixture, {none, dark, dark, kWhite}), (std::vector<bool>{false, false, false, false}));
    BlackFrom(fixture, 150);
    EXPECT_EQ(BlackDots(fixture, {none, dark, dark, kWhite}), (std::vector<bool>{false, false, true, false}));
}

// Per matrix cell (row x 64 + column), whether a lone pixel at that cell takes
// the upper node on axis 0 for grid step `step`. Each pixel is the first of a
// call of two whose second pixel is white, so smoothing never takes part.
std::vector<bool> UpperNodeByCell(const GridStep& step, bool lastPixelRule) {
    EngineFixture fixture = SixPlaneFixture();
    BlackFrom(fixture, 1);
    fixture.gridStep[100] = step;
    SetNode(fixture, step.node + 1, 0, 0, {0, 0, 0, 0, 0, 255});
    const std::vector<uint8_t> source = Pixels({{100, 0, 0}, kWhite});
    std::vector<bool> upper(kCells);
    for (uint32_t row = 0; row < kMatrixSide; ++row) {
        for (uint32_t column = 0; column < kMatrixSide; ++column) {
            Planes planes(6, 4);
            EXPECT_EQ(RunEngine(DitherSixPlanes, fixture, source.data(), planes, 0, lastPixelRule ? 1 : 2, column, row),
                      0);
            upper[row * kMatrixSide + column] = planes.Bit(3, 0);
        }
    }
    return upper;
}

TEST(DitherSixPlanes, NodeChoiceIsDitheredByTheLowByteOfTheMatrixValue) {
    struct Case {
        GridStep step;
        bool lastPixelRule;
        bool (*upper)(int32_t m);
    };
    const Case cases[] = {
        // On a breakpoint: always that node, since the threshold never exceeds 254.
        {{5, 255}, false, [](int32_t) { return false; }},
        // Halfway: low bytes 128..255 go up (bit 0 plays no part).
        {{5, 127}, false, [](int32_t m) { return (m & 255) >= 128; }},
        {{5, 128}, false, [](int32_t m) { return (m & 254) >= 128; }},
        {{5, 129}, false, [](int32_t m) { return (m & 255) >= 130; }},
        {{7, 0}, false, [](int32_t) { return true; }},
        // The odd last pixel takes the nearer node: up at weights up to 128.
        {{5, 128}, true, [](int32_t) { return true; }},
        {{5, 129}, true, [](int32_t) { return false; }},
        {{30, 255}, true, [](int32_t) { return false; }},
    };
    for (const Case& c : cases) {
        const std::vector<bool> upper = UpperNodeByCell(c.step, c.lastPixelRule);
        for (int32_t m = 0; m < kCells; ++m)
            ASSERT_EQ(upper[m], c.upper(m))
                << "weight " << int{c.step.weight} << " last " << c.lastPixelRule << " m " << m;
    }
}

// The planes that dot at each phase-A matrix value, for one uniform colour
// whose levels e0..e5 have the counts t0..t5.
std::vector<uint32_t> Bands(const std::array<int32_t, 6>& counts, bool lastPixel) {
    EngineFixture fixture = SixPlaneFixture();
    SetNode(fixture, 0, 0, 0, {1, 2, 3, 4, 5, 6});
    for (int k = 0; k < 6; ++k) fixture.dotCount[k + 1] = counts[k];
    return DotsByMatrixValue(DitherSixPlanes, fixture, {0, 0, 0}, !lastPixel);
}

// The phase-B value of the pixel whose phase-A value is m, for the 64 x 64
// row-major matrix: half the matrix down and half across.
int32_t PhaseB(int32_t m) {
    const int32_t row = (m / kMatrixSide + kMatrixSide / 2) % kMatrixSide;
    const int32_t column = (m % kMatrixSide + kMatrixSide / 2) % kMatrixSide;
    return row * kMatrixSide + column;
}

TEST(DitherSixPlanes, InksStackInBandsOnTheirPhases) {
    struct Case {
        std::array<int32_t, 6> counts;  // t0 .. t5
        bool lastPixel;
        uint32_t planes;  // the planes the expectation covers
        uint32_t (*dots)(int32_t mA, int32_t mB);
    };
    const Case cases[] = {
        // Black, dark 1, light 1 on consecutive bands of phase A.
        {{200, 300, 0, 0, 0, 100},
         false,
         kPlane3 | kPlane0 | kPlane4,
         [](int32_t m, int32_t) {
             return m < 100 ? kPlane3 : m < 300 ? kPlane0 : m < 600 ? kPlane4 : 0u;
         }},
        {{200, 300, 0, 0, 0, 100},
         true,
         kPlane3 | kPlane0 | kPlane4,
         [](int32_t m, int32_t) {
             return m < 100 ? kPlane3 : m < 300 ? kPlane0 : m < 600 ? kPlane4 : 0u;
         }},
        // Sums of exactly M still stack.
        {{2095, 0, 0, 0, 0, 2000},
         false,
         kPlane3 | kPlane0 | kPlane4,
         [](int32_t m, int32_t) { return m < 2000   ? kPlane3
                                         : m < 4095 ? kPlane0
                                                    : 0u; }},
        {{1000, 1095, 0, 0, 0, 2000},
         false,
         kPlane3 | kPlane0 | kPlane4,
         [](int32_t m, int32_t) {
             return m < 2000 ? kPlane3 : m < 3000 ? kPlane0 : m < 4095 ? kPlane4 : 0u;
         }},
        {{0, 0, 2000, 2095, 0, 0},
         false,
         kPlane1 | kPlane5,
         [](int32_t, int32_t m) { return m < 2000   ? kPlane1
                                         : m < 4095 ? kPlane5
                                                    : 0u; }},
        // Black + dark 1 beyond M: dark 1 from the top; light 1 then from the top too.
        {{2000, 50, 0, 0, 0, 3000},
         false,
         kPlane3 | kPlane0 | kPlane4,
         [](int32_t m, int32_t) {
             return (m < 3000 ? kPlane3 : 0u) | (m >= 2096 ? kPlane0 : 0u) | (m >= 4046 ? kPlane4 : 0u);
         }},
        // Only the three together overflow: light 1 alone comes from the top.
        {{1000, 1000, 0, 0, 0, 3000},
         false,
         kPlane3 | kPlane0 | kPlane4,
         [](int32_t m, int32_t) {
             return (m < 3000 ? kPlane3 : m < 4000 ? kPlane0 : 0u) | (m >= 3096 ? kPlane4 : 0u);
         }},
        // The odd last pixel always stacks.
        {{2000, 50, 0, 0, 0, 3000},
         true,
         kPlane3 | kPlane0 | kPlane4,
         [](int32_t m, int32_t) { return m < 3000 ? kPlane3 : kPlane0; }},
        // Dark 2 and light 2 on phase B.
        {{0, 0, 10, 20, 0, 0},
         false,
         kPlane1 | kPlane5,
         [](int32_t, int32_t m) { return m < 10   ? kPlane1
                                         : m < 30 ? kPlane5
                                                  : 0u; }},
        {{0, 0, 3000, 2000, 0, 0},
         false,
         kPlane1 | kPlane5,
         [](int32_t, int32_t m) { return (m < 3000 ? kPlane1 : 0u) | (m >= 2096 ? kPlane5 : 0u); }},
        {{0, 0, 3000, 2000, 0, 0},
         true,
         kPlane1 | kPlane5,
         [](int32_t, int32_t m) { return m < 3000 ? kPlane1 : kPlane5; }},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> dots = Bands(c.counts, c.lastPixel);
        for (int32_t m = 0; m < kCells; ++m)
            ASSERT_EQ(dots[m] & c.planes, c.dots(m, PhaseB(m))) << "case " << (&c - cases) << " mA " << m;
    }
}

TEST(DitherSixPlanes, PhasesAreShiftedCopiesOfTheMatrix) {
    // Counts of 1: each ink dots only where its phase reads the matrix's 0,
    // which sits at row 0, column 0. Phase A meets it there, phase B half the
    // matrix down and across, phase C three quarters of the width across.
    const struct { int32_t width, height; } shapes[] = {{64, 32}, {32, 48}, {2, 3}, {1, 1}};
    for (const auto& shape : shapes) {
        const int32_t w = shape.width, h = shape.height;
        EngineFixture fixture(EngineMode(3, 4, 720, 720, kLineWidth), w, h);
        fixture.instance.lut.points0 = 32;
        fixture.table.assign(32 * 32 * 32 * 6, 0);
        for (int v = 0; v < 256; ++v) fixture.gridStep[v] = GridStep{static_cast<uint8_t>(v / 8), 255};
        fixture.Bind();
        SetNode(fixture, 0, 0, 0, {0, 0, 1, 0, 1, 1});
        fixture.dotCount[1] = 1;
        const std::vector<uint8_t> line = Repeat({0, 0, 0}, kLineWidth);
        const int32_t rowB = (h - h / 2) % h, columnB = (w - w / 2) % w, columnC = (w - (3 * w) / 4 % w) % w;
        for (uint32_t row = 0; row < 96; ++row) {
            Planes planes(6, kLineWidth / 8);
            ASSERT_EQ(RunEngine(DitherSixPlanes, fixture, line.data(), planes, 0, kLineWidth, 0, row), 0);
            const int32_t r = static_cast<int32_t>(row) % h;
            for (int32_t column = 0; column < kLineWidth; ++column) {
                const int32_t c = column % w;
                uint32_t expected = 0;
                if (r == 0 && c == 0) expected |= kPlane3;
                if (r == rowB && c == columnB) expected |= kPlane1;
                if (r == 0 && c == columnC) expected |= kPlane2;
                ASSERT_EQ(planes.DotsAt(column), expected) << w << "x" << h << " row " << row << " column " << column;
            }
        }
    }
}

TEST(DitherSixPlanes, RowsAtTheTopOfTheRangeKeepTheirMatrixRows) {
    // With 48 rows, 2^32 is no multiple of the height: the shifted phase must
    // come from the row's own matrix row, not from a wrapped row number.
    std::mt19937 random(48);
    EngineFixture fixture(EngineMode(3, 4, 720, 720, kLineWidth), 64, 48);
    fixture.instance.lut.points0 = 32;
    fixture.table.resize(32 * 32 * 32 * 6);
    for (uint8_t& b : fixture.table) b = static_cast<uint8_t>(random());
    for (int v = 0; v < 256; ++v) fixture.gridStep[v] = GridStep{static_cast<uint8_t>(v / 8), 255};
    std::shuffle(fixture.matrix.begin(), fixture.matrix.end(), random);
    for (int32_t& c : fixture.dotCount) c = static_cast<int32_t>(random() % fixture.matrix.size());
    fixture.Bind();
    std::vector<uint8_t> line(kLineWidth * 3);
    for (uint8_t& b : line) b = static_cast<uint8_t>(random());
    for (uint32_t row : {0xFFFFFFFFu, 0xFFFFFFF0u}) {
        Planes top(6, kLineWidth / 8), same(6, kLineWidth / 8);
        ASSERT_EQ(RunEngine(DitherSixPlanes, fixture, line.data(), top, 0, kLineWidth, 0, row), 0);
        ASSERT_EQ(RunEngine(DitherSixPlanes, fixture, line.data(), same, 0, kLineWidth, 0, row % 48), 0);
        EXPECT_EQ(top.bytes, same.bytes) << row;
    }
}

TEST(DitherSixPlanes, OddLastPixelHasNoWhiteTest) {
    EngineFixture fixture = SixPlaneFixture();
    BlackFrom(fixture, 1);
    SetNode(fixture, 31, 31, 31, {0, 0, 0, 0, 0, 1});
    EXPECT_EQ(BlackDots(fixture, {kWhite, kWhite, kWhite}), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(BlackDots(fixture, {kWhite}), (std::vector<bool>{true}));
}

TEST(DitherSixPlanes, EveryLevelStaysInsideTheTable) {
    // The table ends at an inaccessible page: a node index beyond 31 on any
    // axis faults. Every level meets every matrix low byte, in the pair loop
    // and as the odd last pixel.
    std::mt19937 random(31);
    EngineFixture fixture = SixPlaneFixture();
    SetBreakpointGridStep(fixture);
    for (uint8_t& b : fixture.table) b = static_cast<uint8_t>(random());
    GuardedSource table(fixture.table);
    fixture.instance.buffers[kSlotLevelsOrTable].address = const_cast<uint8_t*>(table.data());
    std::vector<uint8_t> line(kLineWidth * 3);
    for (uint32_t row = 0; row < kMatrixSide; ++row) {
        for (uint32_t i = 0; i < kLineWidth; ++i) {
            line[i * 3] = static_cast<uint8_t>(i + row);
            line[i * 3 + 1] = static_cast<uint8_t>(255 - i);
            line[i * 3 + 2] = static_cast<uint8_t>(i * 7 + row);
        }
        Planes planes(6, kLineWidth / 8);
        ASSERT_EQ(RunEngine(DitherSixPlanes, fixture, line.data(), planes, 0, kLineWidth - 1, 0, row), 0);
        ASSERT_EQ(RunEngine(DitherSixPlanes, fixture, line.data() + 3 * row, planes, 0, 1, row, row), 0);
    }
}

TEST(DitherSixPlanes, SourceFormatSixIsReadLikeAnyColourLayout) {
    std::mt19937 random(6);
    EngineFixture fixture = SixPlaneFixture();
    for (uint8_t& b : fixture.table) b = static_cast<uint8_t>(random());
    for (int32_t& c : fixture.dotCount) c = static_cast<int32_t>(random() % kCells);
    std::vector<uint8_t> source(kLineWidth * 3);
    for (uint8_t& b : source) b = static_cast<uint8_t>(random());
    Planes usual(6, 32), six(6, 32);
    ASSERT_EQ(RunEngine(DitherSixPlanes, fixture, source.data(), usual, 0, 255, 0, 3), 0);
    fixture.instance.printMode.sourceFormat = 6;
    ASSERT_EQ(RunEngine(DitherSixPlanes, fixture, source.data(), six, 0, 255, 0, 3), 0);
    EXPECT_EQ(six.bytes, usual.bytes);
    EXPECT_NE(std::count(six.bytes.begin(), six.bytes.end(), 0), static_cast<std::ptrdiff_t>(six.bytes.size()));
}

TEST(DitherSixPlanes, BandsThatFitNeverShareAPixel) {
    // Counts of at most M / 3: black, dark 1 and light 1 never meet, nor do
    // dark 2 and light 2, whatever the node, the smoothing and the matrix.
    std::mt19937 random(3);
    EngineFixture fixture = SixPlaneFixture();
    std::iota(fixture.matrix.begin(), fixture.matrix.end(), 0);
    std::shuffle(fixture.matrix.begin(), fixture.matrix.end(), random);
    for (uint8_t& b : fixture.table) b = static_cast<uint8_t>(random());
    for (int32_t& c : fixture.dotCount) c = static_cast<int32_t>(random() % (kCells / 3));
    for (int v = 0; v < 256; ++v)
        fixture.gridStep[v] = GridStep{static_cast<uint8_t>(std::min(v / 8, 30)), static_cast<uint8_t>(random() % 255)};
    std::vector<uint8_t> source(kLineWidth * 3);
    int64_t dots[6] = {};
    for (uint32_t row = 0; row < 64; ++row) {
        for (uint8_t& b : source) b = static_cast<uint8_t>(random() % 64 + row * 3);  // mostly near nodes
        Planes planes(6, kLineWidth / 8);
        ASSERT_EQ(RunEngine(DitherSixPlanes, fixture, source.data(), planes, 0, kLineWidth - 1, 0, row), 0);
        for (uint32_t p = 0; p + 1 < kLineWidth; ++p) {
            const uint32_t d = planes.DotsAt(p);
            ASSERT_LE(std::popcount(d & (kPlane3 | kPlane0 | kPlane4)), 1) << "row " << row << " pixel " << p;
            ASSERT_LE(std::popcount(d & (kPlane1 | kPlane5)), 1) << "row " << row << " pixel " << p;
            for (int k = 0; k < 6; ++k) dots[k] += (d >> k) & 1;
        }
    }
    for (int k = 0; k < 6; ++k) EXPECT_GT(dots[k], 0) << "plane " << k;  // every plane was exercised
}

}  // namespace
}  // namespace sontra52::testing

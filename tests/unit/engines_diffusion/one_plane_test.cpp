// The one-plane error-diffusion engines, standard and 1440 x 720.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "diffusion_fixture.h"
#include "engines/engines.h"

namespace sontra52::testing {
namespace {

// Drives both one-plane engines over small hand-made tables and checks their dots, return codes
// and error line. A test sets levels, thresholds, dot values and matrix in a GrayDiffusion, runs
// an engine on one row, then reads dots from a DiffusionPlanes and pending error from the
// fixture's cells, which hold it in 1/32 units. The error line and the run history live in the
// fixture and pass from call to call, so tests over several rows keep one fixture, number the rows
// consecutively and take new planes for each row. Comparison tests feed two fixtures the same
// input in different forms and expect equal bits.
struct NamedEngine {
    const char* name;
    Engine engine;
    int32_t xResolution, yResolution;
};

// The resolutions go to the fixture's constructor and nowhere else. The footprint and flat-area
// tests skip this table and run both engines on a 720 x 720 fixture, so there the engine pointer
// alone makes the difference.
const NamedEngine kOnePlaneEngines[] = {{"standard", ErrorDiffuseOnePlane, 720, 720},
                                        {"1440", ErrorDiffuseOnePlane1440, 1440, 720}};

// Both bounds are inclusive. A seed repeats its sequence within one standard library, but
// std::uniform_int_distribution may map the generator's output differently in another, so tests
// using these bytes compare two runs with each other and never with written-out numbers.
std::vector<uint8_t> RandomBytes(std::size_t n, uint32_t seed, int32_t low = 0, int32_t high = 255) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> byte(low, high);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(byte(random));
    return v;
}

// The cell count has to equal width times height of the SetMatrix call that takes the result: 256
// for 16 x 16, 128 for 32 x 4, 32 for 16 x 2.
std::vector<int32_t> RandomMatrix(int32_t cells, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> value(0, 255);
    std::vector<int32_t> m(static_cast<std::size_t>(cells));
    for (int32_t& v : m) v = value(random);
    return m;
}

// A rejected call must leave no trace. Output bytes, error line and both history fields get
// recognisable values first and are compared after the call, so an engine that clears or records
// before it has finished checking fails here.
TEST(OnePlaneDiffusion, ArgumentChecksComeInOrderAndChangeNothing) {
    struct Case {
        int32_t reserved10, reserved11;
        uint32_t start, count;
        int32_t expected;
    };
    // Rows break several rules at once to fix the order of the checks. The first breaks all three:
    // 60 + 5 = 65 exceeds the 64 columns, and both reserved arguments are 1. The third runs 0 + 64
    // = 64, which just fits, so argument 10 is what remains. In the last, UINT32_MAX + 2 becomes 1
    // in 32 bits and would pass a check done at that width.
    const Case cases[] = {
        {1, 1, 60, 5, SONTRA52_ERR_ARG11},         // argument 11 first
        {1, 0, 60, 5, SONTRA52_ERR_RUN_TOO_LONG},  // then the run length
        {1, 0, 0, 64, SONTRA52_ERR_ARG10},
        {0, 0, UINT32_MAX, 2, SONTRA52_ERR_RUN_TOO_LONG},  // start + count wraps in 32 bits
    };
    for (const NamedEngine& e : kOnePlaneEngines) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.name) + " expecting " + std::to_string(c.expected));
            GrayDiffusion f(e.xResolution, e.yResolution, 64);
            std::fill(f.errorLineA.begin(), f.errorLineA.end(), 3200);
            f.instance.history.prevRow = 3;  // row 9 would clear the whole line
            f.instance.history.prevEnd = 17;
            const auto line = f.errorLineA;
            const std::vector<uint8_t> source(64, 200);
            // Offset 3 plus 64 pixels makes 67 bits, hence 9 bytes. They start as 0xA5, the value
            // compared below.
            DiffusionPlanes planes(1, 9);
            // The engine is called directly because this test has to choose the two reserved
            // arguments itself.
            EXPECT_EQ(e.engine(&f.instance, source.data(), planes.Destination(), 0, 3, c.count, c.start, 0, 9,
                               c.reserved10, c.reserved11),
                      c.expected);
            EXPECT_EQ(planes.bytes, std::vector<uint8_t>(9, 0xA5));
            EXPECT_EQ(f.errorLineA, line);
            EXPECT_EQ(f.instance.history.prevRow, 3u);
            EXPECT_EQ(f.instance.history.prevEnd, 17u);
        }
    }
}

// A run of zero pixels is not a no-op. Going from row 7 to row 9 wipes the held error of all 64
// columns, and the history moves to row 9 and to end 30, which is start 30 plus count 0.
TEST(OnePlaneDiffusion, AnEmptyRunStillKeepsTheBookAndClears) {
    for (const NamedEngine& e : kOnePlaneEngines) {
        SCOPED_TRACE(e.name);
        GrayDiffusion f(e.xResolution, e.yResolution, 64);
        std::fill(f.errorLineA.begin(), f.errorLineA.end(), 3200);
        f.instance.history.prevRow = 7;
        f.instance.history.prevEnd = 20;
        DiffusionPlanes planes(1, 2, 0xFF);
        const uint8_t source = 0;
        ASSERT_EQ(RunDiffusion(e.engine, f, &source, planes, 0, 30, 9, 3), 0);
        EXPECT_EQ(f.instance.history.prevRow, 9u);
        EXPECT_EQ(f.instance.history.prevEnd, 30u);
        for (int32_t x = 0; x < 64; ++x) EXPECT_EQ(f.Cell(x), 0) << x;  // row 8 was skipped
        // Offset 3 keeps the top three bits of the first byte, so 0xFF becomes 0xE0. The second
        // byte lies beyond the empty run and keeps its value.
        EXPECT_EQ(planes.bytes, (std::vector<uint8_t>{0xE0, 0xFF})) << "only the bits below the offset are cleared";
    }
}

// One pixel's error pattern, read back from a fresh line. With probeCarry the
// next pixel has level 0, so its cell shows the carry instead of the +1 share.
struct Footprint {
    std::string name;
    Engine engine;
    // The level is compared with these bounds in turn, and the first one it exceeds picks the
    // kernel. With level 10, a bound of 9 lets an entry through and 255 switches it off, so {255,
    // 9, 255, 255} reaches the second choice.
    int32_t kernelLevels[4];
    // The threshold is one of the two extreme constants and so decides the dot alone. The matrix
    // value then matters through its parity, which picks the even or odd form of a kernel.
    int32_t level, threshold, dotValue, matrixValue;
    bool probeCarry;
    std::vector<std::pair<int32_t, int32_t>> cells;  // (offset, expected cell value)
};

// Expands {first offset, last offset, value} into one entry per offset, both ends included: {-2,
// -1, 800} gives (-2, 800) and (-1, 800). Offsets left out of the spans are not checked, so rows
// add spans of 0 at the edges to pin down how far a kernel reaches.
std::vector<std::pair<int32_t, int32_t>> Spread(std::initializer_list<std::array<int32_t, 3>> spans) {
    std::vector<std::pair<int32_t, int32_t>> cells;
    for (const auto& s : spans) {
        for (int32_t o = s[0]; o <= s[1]; ++o) cells.emplace_back(o, s[2]);
    }
    return cells;
}

// On a fresh line nothing is held, so a pixel's error is its level, less the dot value if it
// prints, and a cell must read that error times the kernel's weight. For S2 at level 200 the cell
// two to the left reads 4 x 200 = 800. Its +1 cell reads 0, because the level-0 pixel after it
// wipes the share there and S2 has no carry to put back.
TEST(OnePlaneDiffusion, ThePixelsKernelLandsAtItsOffsets) {
    // Far outside what jitter and error can bridge. The loop also compares a row's threshold with
    // kAlways to know whether a dot is expected.
    constexpr int32_t kNever = 100000, kAlways = -100000;
    const int32_t e200 = 200;      // no dot: the level itself
    const int32_t eS6 = 10 - 200;  // a dot at level 10 worth 200
    const int32_t eF5 = 10 - 201;  // odd, so the half weights round down
    // -191 shifted right rounds down to -96, while a division by 2 would give -95.
    const int32_t h = -96;         // eF5 >> 1
    const std::vector<Footprint> cases = {
        {"S1 for a high level even without a dot",
         ErrorDiffuseOnePlane,
         {0, 0, 0, 0},
         200,
         kNever,
         255,
         0,
         true,
         Spread({{-2, -1, 4 * e200}, {0, 0, 8 * e200}, {1, 1, 4 * e200}, {2, 2, 4 * e200}})},
        {"S2 without a dot",
         ErrorDiffuseOnePlane,
         {255, 0, 0, 0},
         200,
         kNever,
         255,
         0,
         true,
         Spread({{-2, -2, 4 * e200}, {-1, -1, 8 * e200}, {0, 0, 8 * e200}, {1, 1, 0}, {2, 2, 4 * e200}})},
        {"S6 even keeps 30 of 32",
         ErrorDiffuseOnePlane,
         {255, 255, 255, 255},
         10,
         kAlways,
         200,
         4,
         true,
         Spread({{-15, -15, eS6}, {-14, -14, 0}, {-13, 14, eS6}, {15, 15, 0}})},
        {"S6 odd",
         ErrorDiffuseOnePlane,
         {255, 255, 255, 255},
         10,
         kAlways,
         200,
         5,
         true,
         Spread({{-15, -15, 0}, {-14, 14, eS6}, {15, 15, 0}})},
        {"S5 on an even value at the fourth level",
         ErrorDiffuseOnePlane,
         {255, 255, 255, 10},
         10,
         kAlways,
         200,
         4,
         true,
         Spread({{-10, -5, eS6},
                 {-4, -1, 2 * eS6},
                 {0, 0, 2 * eS6},
                 {1, 1, 2 * eS6},
                 {2, 4, 2 * eS6},
                 {5, 10, eS6},
                 {11, 11, 0}})},
        {"S6 on an odd value at the fourth level",
         ErrorDiffuseOnePlane,
         {255, 255, 255, 10},
         10,
         kAlways,
         200,
         5,
         true,
         Spread({{-15, -15, 0}, {-14, 14, eS6}})},
        {"S3 even, above the second level",
         ErrorDiffuseOnePlane,
         {255, 9, 255, 255},
         10,
         kAlways,
         200,
         4,
         true,
         Spread({{-5, -5, 0},
                 {-4, -2, 2 * eS6},
                 {-1, -1, 4 * eS6},
                 {0, 0, 4 * eS6},
                 {1, 1, 4 * eS6},
                 {2, 2, 4 * eS6},
                 {3, 5, 2 * eS6},
                 {6, 6, 0}})},
        {"S3 odd",
         ErrorDiffuseOnePlane,
         {255, 9, 255, 255},
         10,
         kAlways,
         200,
         5,
         true,
         Spread({{-5, -5, 0},
                 {-4, -2, 2 * eS6},
                 {-1, -1, 4 * eS6},
                 {0, 0, 6 * eS6},
                 {1, 1, 4 * eS6},
                 {2, 2, 4 * eS6},
                 {3, 4, 2 * eS6},
                 {5, 5, 0}})},
        {"S4 above the third level",
         ErrorDiffuseOnePlane,
         {255, 255, 9, 255},
         10,
         kAlways,
         200,
         4,
         true,
         Spread({{-8, -8, 0},
                 {-7, -6, eS6},
                 {-5, -2, 2 * eS6},
                 {-1, 0, 3 * eS6},
                 {1, 1, 3 * eS6},
                 {2, 3, 3 * eS6},
                 {4, 7, eS6},
                 {8, 8, 0}})},
        {"F1 for a dot above the first level",
         ErrorDiffuseOnePlane1440,
         {9, 255, 255, 255},
         10,
         kAlways,
         200,
         0,
         true,
         Spread({{-5, -5, 0},
                 {-4, -3, 2 * eS6},
                 {-2, 0, 4 * eS6},
                 {1, 1, 4 * eS6},
                 {2, 2, 4 * eS6},
                 {3, 4, 2 * eS6},
                 {5, 5, 0}})},
        {"F2 above the second level",
         ErrorDiffuseOnePlane1440,
         {255, 9, 255, 255},
         10,
         kAlways,
         200,
         0,
         false,
         Spread({{-8, -8, 0},
                 {-7, -6, eS6},
                 {-5, -4, 2 * eS6},
                 {-3, -1, 3 * eS6},
                 {0, 0, 2 * eS6},
                 {1, 3, 3 * eS6},
                 {4, 5, 2 * eS6},
                 {6, 7, eS6},
                 {8, 8, 0}})},
        {"F3 above the third level",
         ErrorDiffuseOnePlane1440,
         {255, 255, 9, 255},
         10,
         kAlways,
         200,
         1,
         false,
         Spread({{-11, -11, 0}, {-10, -6, eS6}, {-5, 0, 2 * eS6}, {1, 5, 2 * eS6}, {6, 10, eS6}, {11, 11, 0}})},
        {"F4 above the fourth level",
         ErrorDiffuseOnePlane1440,
         {255, 255, 255, 9},
         10,
         kAlways,
         200,
         0,
         false,
         Spread({{-15, -15, 0},
                 {-14, -2, eS6},
                 {-1, -1, 2 * eS6},
                 {0, 0, eS6},
                 {1, 1, 2 * eS6},
                 {2, 14, eS6},
                 {15, 15, 0}})},
        {"F0 even without a dot, whatever the level",
         ErrorDiffuseOnePlane1440,
         {0, 0, 0, 0},
         200,
         kNever,
         255,
         0,
         false,
         Spread({{-4, -4, 0}, {-3, -1, 4 * e200}, {0, 0, 8 * e200}, {1, 1, 8 * e200}, {2, 2, 4 * e200}, {3, 3, 0}})},
        {"F0 odd",
         ErrorDiffuseOnePlane1440,
         {0, 0, 0, 0},
         200,
         kNever,
         255,
         1,
         false,
         Spread({{-3, -3, 0}, {-2, -2, 4 * e200}, {-1, 0, 8 * e200}, {1, 3, 4 * e200}, {4, 4, 0}})},
        {"F0 at level 1",
         ErrorDiffuseOnePlane1440,
         {0, 0, 0, 0},
         1,
         kNever,
         255,
         0,
         false,
         Spread({{-3, -1, 4}, {0, 1, 8}, {2, 2, 4}})},
        {"F5 with half weights",
         ErrorDiffuseOnePlane1440,
         {255, 255, 255, 255},
         10,
         kAlways,
         201,
         0,
         true,
         Spread({{-22, -22, 0},
                 {-21, -10, h},
                 {-9, -1, eF5},
                 {0, 0, h},
                 {1, 1, h},
                 {2, 9, eF5},
                 {10, 23, h},
                 {24, 24, 0}})},
    };
    for (const Footprint& c : cases) {
        SCOPED_TRACE(c.name);
        GrayDiffusion f(720, 720, 100);
        f.SetKernelLevels(c.kernelLevels[0], c.kernelLevels[1], c.kernelLevels[2], c.kernelLevels[3]);
        // A 1 x 1 matrix gives the same value at any column, so the parity a row asks for does not
        // depend on kX.
        f.SetMatrix(1, 1, {c.matrixValue});
        f.threshold[c.level] = c.threshold;
        f.dotValue[c.level] = static_cast<int16_t>(c.dotValue);
        const uint8_t source[2] = {static_cast<uint8_t>(c.level), 0};
        DiffusionPlanes planes(1, 1);
        // The widest row checks offsets -22 to 24, columns 18 to 64 here, which stay inside the
        // 100 columns and clear of the guards.
        constexpr uint32_t kX = 40;
        // With a count of 1 the +1 cell keeps the kernel's share. With 2 the level-0 pixel
        // replaces it by the carry.
        ASSERT_EQ(RunDiffusion(c.engine, f, source, planes, c.probeCarry ? 2 : 1, kX, 0), 0);
        EXPECT_EQ(planes.Bit(0, 0), c.threshold == kAlways);
        for (const auto& [offset, value] : c.cells) EXPECT_EQ(f.Cell(kX + offset), value) << "offset " << offset;
    }
}

TEST(OnePlaneDiffusion, TheDotFollowsThresholdJitterAndHeldError) {
    // Level 100; a dot when threshold + J(v & 255) <= 100 + (held >> 5), the
    // held error rounding down.
    const struct {
        // The rows come in pairs one unit apart. With v = 10, threshold 80 fires and 81 does not,
        // so the jitter is +20; 256 + 10 acts the same, as the low eight bits count. A held -33
        // rounds down to -2, leaving 98, so 78 + 20 fires and 79 + 20 does not. Truncation would
        // give -1 and let 79 through.
        int32_t threshold, matrixValue, held;
        bool dot;
    } cases[] = {{80, 10, 0, true},    {81, 10, 0, false},   {80, 256 + 10, 0, true}, {120, 200, 0, true},
                 {121, 200, 0, false}, {76, 3, 0, true},     {77, 3, 0, false},       {124, 250, 0, true},
                 {78, 10, -33, true},  {79, 10, -33, false}, {81, 10, 63, true},      {82, 10, 63, false}};
    for (const NamedEngine& e : kOnePlaneEngines) {
        for (const auto& c : cases) {
            GrayDiffusion f(e.xResolution, e.yResolution, 16);
            f.SetMatrix(1, 1, {c.matrixValue});
            f.threshold[100] = c.threshold;
            f.Cell(0) = c.held;
            const uint8_t source = 100;
            DiffusionPlanes planes(1, 1);
            ASSERT_EQ(RunDiffusion(e.engine, f, &source, planes, 1, 0, 0), 0);
            EXPECT_EQ(planes.Bit(0, 0), c.dot)
                << e.name << " threshold " << c.threshold << " v " << c.matrixValue << " held " << c.held;
        }
    }
}

// Error worth 1000 units waits in each cell, yet level 0 prints nothing and empties the cells it
// passes. Columns 9 and 30, just outside the run, keep theirs, which shows that nothing is spread
// sideways.
TEST(OnePlaneDiffusion, LevelZeroNeverPrintsAndKeepsOnlyTheCarry) {
    for (const NamedEngine& e : kOnePlaneEngines) {
        SCOPED_TRACE(e.name);
        GrayDiffusion f(e.xResolution, e.yResolution, 64);
        std::fill(f.errorLineA.begin(), f.errorLineA.end(), 32 * 1000);  // far above every threshold
        const std::vector<uint8_t> source(20, 0);
        DiffusionPlanes planes(1, 3);
        ASSERT_EQ(RunDiffusion(e.engine, f, source.data(), planes, 20, 10, 0), 0);
        // The run's 20 pixels end halfway through the third byte, yet that byte must be 0 as a
        // whole: the bits after the run's last pixel are cleared too.
        EXPECT_EQ(planes.bytes, (std::vector<uint8_t>{0, 0, 0}));
        for (int32_t x = 10; x < 30; ++x) EXPECT_EQ(f.Cell(x), 0) << x;
        EXPECT_EQ(f.Cell(9), 32 * 1000);
        EXPECT_EQ(f.Cell(30), 32 * 1000);
    }
}

// A flat area: the error is carried, not lost, so the dots' value plus the
// error still held for the next row make up the sum of the levels, save under
// one unit per pixel: reading a cell rounds its error down.
TEST(OnePlaneDiffusion, FlatAreasConvergeToTheDensityTheirTablesImply) {
    struct Case {
        const char* kernels;
        Engine engine;
        int32_t kernelLevels[4];
        int32_t level, dotValue;
    };
    const Case cases[] = {
        {"S1", ErrorDiffuseOnePlane, {0, 0, 0, 0}, 200, 255},
        {"S2 and S3", ErrorDiffuseOnePlane, {255, 0, 0, 0}, 120, 255},
        {"S2 and S4", ErrorDiffuseOnePlane, {255, 255, 0, 0}, 60, 300},
        {"S2 and S5", ErrorDiffuseOnePlane, {255, 255, 255, 0}, 30, 320},
        {"F0 and F1", ErrorDiffuseOnePlane1440, {0, 0, 0, 0}, 180, 255},
        {"F0 and F2", ErrorDiffuseOnePlane1440, {255, 0, 0, 0}, 90, 255},
        {"F0 and F3", ErrorDiffuseOnePlane1440, {255, 255, 0, 0}, 50, 300},
        {"F0 and F4", ErrorDiffuseOnePlane1440, {255, 255, 255, 0}, 25, 320},
        {"F0 and F5", ErrorDiffuseOnePlane1440, {255, 255, 255, 255}, 12, 320},
    };
    constexpr int32_t kWidth = 512, kRows = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kernels);
        // Made once per case, outside the row loop, because the error line has to carry what one
        // row leaves over into the next.
        GrayDiffusion f(720, 720, kWidth);
        f.SetKernelLevels(c.kernelLevels[0], c.kernelLevels[1], c.kernelLevels[2], c.kernelLevels[3]);
        f.SetMatrix(16, 16, RandomMatrix(256, 7));
        f.dotValue[c.level] = static_cast<int16_t>(c.dotValue);
        const std::vector<uint8_t> source(kWidth, static_cast<uint8_t>(c.level));
        int64_t dots = 0;
        for (int32_t row = 0; row < kRows; ++row) {
            DiffusionPlanes planes(1, kWidth / 8);
            ASSERT_EQ(RunDiffusion(c.engine, f, source.data(), planes, kWidth, 0, static_cast<uint32_t>(row)), 0);
            for (int32_t x = 0; x < kWidth; ++x) dots += planes.Bit(0, x);
        }
        int64_t pending = 0;
        for (int32_t x = 0; x < kWidth; ++x) pending += f.Cell(x) / 32;
        const double total = static_cast<double>(c.level) * kWidth * kRows;
        // The tolerance is 512 x 200 = 102,400, one unit per pixel, which covers the rounding at
        // each read of a cell.
        EXPECT_NEAR(static_cast<double>(dots * c.dotValue + pending), total, kWidth * kRows);
        const double density = static_cast<double>(dots) / (kWidth * kRows);
        // This is the tighter check: an error of one unit per pixel would shift the density by
        // 1/255, about 0.0039, at dot value 255. Level 120 must give a density within 0.003 of
        // 120/255 = 0.4706.
        EXPECT_NEAR(density, static_cast<double>(c.level) / c.dotValue, 0.003);
    }
}

// Guard cells take what falls off the line and are never read: a line whose
// guards hold rubbish gives the bits of a wider line whose cells outside the
// same columns are wiped before every row.
TEST(OnePlaneDiffusion, ErrorFallingOffTheLineIsDropped) {
    // The matrix is 32 wide, so column x of the narrow line and column x + 32 of the wide one read
    // the same matrix value. With another margin the two would differ in jitter and parity, and
    // their bits could not be compared.
    constexpr int32_t kWidth = 48, kMargin = 32, kRows = 40;  // kMargin: a multiple of the matrix width
    for (const NamedEngine& e : kOnePlaneEngines) {
        SCOPED_TRACE(e.name);
        GrayDiffusion narrow(e.xResolution, e.yResolution, kWidth);
        GrayDiffusion wide(e.xResolution, e.yResolution, kWidth + 2 * kMargin);
        for (GrayDiffusion* f : {&narrow, &wide}) {
            f->SetKernelLevels(40, 20, 10, 5);
            f->SetMatrix(32, 4, RandomMatrix(128, 3));
        }
        // The values are huge and differ from cell to cell, so an engine that read one guard cell
        // would change dots near the line's ends.
        for (int32_t g = 0; g < kErrorLineGuard; ++g) {
            narrow.errorLineA[g] = 1000000 + g;
            narrow.errorLineA[narrow.errorLineA.size() - 1 - g] = -1000000 - g;
        }
        for (int32_t row = 0; row < kRows; ++row) {
            const std::vector<uint8_t> source = RandomBytes(kWidth, 100 + row, 0, 70);
            // Done before each row, since the previous row has spread error from the 48 shared
            // columns into the margins, where the narrow line has nothing but guards.
            for (int32_t x = -kErrorLineGuard; x < kWidth + 2 * kMargin + kErrorLineGuard; ++x) {
                if (x < kMargin || x >= kMargin + kWidth) wide.Cell(x) = 0;
            }
            DiffusionPlanes a(1, kWidth / 8), b(1, kWidth / 8);
            ASSERT_EQ(RunDiffusion(e.engine, narrow, source.data(), a, kWidth, 0, static_cast<uint32_t>(row)), 0);
            ASSERT_EQ(RunDiffusion(e.engine, wide, source.data(), b, kWidth, kMargin, static_cast<uint32_t>(row)), 0);
            ASSERT_EQ(a.bytes, b.bytes) << "row " << row;
        }
    }
}

// Runs output at consecutive positions: returns the bits of one row cut at the
// given columns.
std::vector<uint8_t> RunInPieces(Engine engine, GrayDiffusion& f, const std::vector<uint8_t>& line,
                                 const std::vector<uint32_t>& cuts, uint32_t row) {
    // The cuts must ascend, starting with 0 and ending with the line's width. All runs write into
    // one set of planes: a run from column 61 starts in byte 7 at bit 5 and must leave the five
    // bits before it alone. A failing return code is reported with EXPECT because the ASSERT
    // macros cannot be used in a function that returns a value.
    DiffusionPlanes planes(1, static_cast<int32_t>(line.size() / 8) + 1, 0);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const uint32_t from = cuts[i], to = cuts[i + 1];
        const int32_t bitOffset = static_cast<int32_t>(from % 8);
        EXPECT_EQ(engine(&f.instance, line.data() + from, planes.Destination() + from / 8, 0, bitOffset, to - from,
                         from, 0, row, 0, 0),
                  0);
    }
    return planes.bytes;
}

// Cutting must not change the bits of the row being cut. The error lines are not compared, because
// a kernel's carry is lost at a cut and shows up in the cells kept for the next row.
TEST(OnePlaneDiffusion, ARowCutIntoRunsGivesTheSameBits) {
    constexpr int32_t kWidth = 200;
    for (const NamedEngine& e : kOnePlaneEngines) {
        SCOPED_TRACE(e.name);
        GrayDiffusion whole(e.xResolution, e.yResolution, kWidth), cut(e.xResolution, e.yResolution, kWidth);
        for (GrayDiffusion* f : {&whole, &cut}) {
            f->SetKernelLevels(60, 30, 12, 4);
            f->SetMatrix(16, 2, RandomMatrix(32, 11));
        }
        // Same history for both, then row 5 in one run and in three.
        for (uint32_t row = 0; row < 5; ++row) {
            const auto line = RandomBytes(kWidth, row);
            RunInPieces(e.engine, whole, line, {0, kWidth}, row);
            RunInPieces(e.engine, cut, line, {0, kWidth}, row);
        }
        const auto line = RandomBytes(kWidth, 99);
        EXPECT_EQ(RunInPieces(e.engine, whole, line, {0, kWidth}, 5),
                  RunInPieces(e.engine, cut, line, {0, 61, 100, kWidth}, 5));
    }
}

TEST(OnePlaneDiffusion, CarryFreeKernelsGiveTheSameBitsOverManyRowsWhateverTheCuts) {
    // At 1440 x 720 with dots on F2 or F3 and F0 otherwise no carry exists, so
    // cutting a row loses nothing.
    constexpr int32_t kWidth = 160;
    GrayDiffusion whole(1440, 720, kWidth), cut(1440, 720, kWidth);
    for (GrayDiffusion* f : {&whole, &cut}) {
        // No level exceeds 255, so F1 is never chosen. Levels above 80 take F2, and the others
        // exceed -1 and take F3.
        f->SetKernelLevels(255, 80, -1, -1);
        f->SetMatrix(8, 8, RandomMatrix(64, 5));
    }
    for (uint32_t row = 0; row < 40; ++row) {
        const auto line = RandomBytes(kWidth, 1000 + row);
        // The first cut moves from 3 to 42 over the 40 rows and so meets every bit offset. The run
        // from 77 to 78 is a single pixel.
        const std::vector<uint32_t> cuts = {0, 3 + row, 77, 78, kWidth};
        ASSERT_EQ(RunInPieces(ErrorDiffuseOnePlane1440, whole, line, {0, kWidth}, row),
                  RunInPieces(ErrorDiffuseOnePlane1440, cut, line, cuts, row))
            << "row " << row;
    }
    EXPECT_EQ(Columns(whole.errorLineA), Columns(cut.errorLineA));
}

TEST(OnePlaneDiffusion, SourceSteppingFollowsTheInputStep) {
    // Pairs are counted from the run's start; with -1 the lighter byte (lower level) of each pair counts.
    const auto bytes = RandomBytes(40, 21);
    struct Case {
        int32_t inputStep;
        std::vector<uint8_t> perPixel;
    };
    std::vector<uint8_t> paired, smaller;
    // Step 1 spends one byte on two pixels: pixels 0 and 1 read byte 0, and pixel 18 reads byte 9
    // without a partner.
    for (std::size_t i = 0; i < 19; ++i) paired.push_back(bytes[i / 2]);
    // Step -1 spends two bytes on one pixel, so 19 pixels use 38 of the 40 bytes.
    for (std::size_t i = 0; i < 19; ++i) smaller.push_back(std::min(bytes[2 * i], bytes[2 * i + 1]));
    const Case cases[] = {{1, paired}, {-1, smaller}, {2, {bytes.begin(), bytes.begin() + 19}}};
    for (const NamedEngine& e : kOnePlaneEngines) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.name) + " inputStep " + std::to_string(c.inputStep));
            GrayDiffusion stepped(e.xResolution, e.yResolution, 64, c.inputStep),
                plain(e.xResolution, e.yResolution, 64);
            for (GrayDiffusion* f : {&stepped, &plain}) f->SetMatrix(4, 1, {0, 3, 130, 250});
            DiffusionPlanes a(1, 4), b(1, 4);
            // Column 7 is odd, so an engine that paired pixels by page column instead of from the
            // run's start would differ from the expanded line.
            ASSERT_EQ(RunDiffusion(e.engine, stepped, bytes.data(), a, 19, 7, 0), 0);
            ASSERT_EQ(RunDiffusion(e.engine, plain, c.perPixel.data(), b, 19, 7, 0), 0);
            EXPECT_EQ(a.bytes, b.bytes);
            EXPECT_EQ(stepped.errorLineA, plain.errorLineA);
        }
    }
}

}  // namespace
}  // namespace sontra52::testing

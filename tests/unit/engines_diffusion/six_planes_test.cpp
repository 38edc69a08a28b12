// The six-plane colour engines: dithered dark inks, single ink and black, and
// the two light inks diffused in their own error lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "diffusion_fixture.h"
#include "engines/diffusion_kernels.h"
#include "engines/engines.h"

namespace sontra52::testing {
namespace {

// Checks the two six-plane engines ink by ink, through dots and through error lines A for light 1
// and B for light 2. A source triple selects a grid node, whose six amounts a test sets by hand;
// matrix values place dark, single and black dots, while the light inks follow thresholds and held
// error. The last pixel of an odd count follows a dither rule of its own, so tests of one diffused
// pixel add a white one to make the count even. Fixtures keep error lines and history between
// calls, which the tests over many rows rely on.
struct NamedEngine {
    const char* name;
    Engine engine;
    int32_t xResolution, yResolution;
};

// The order matters: several tests take entry 0 for the standard kernels and entry 1 for the 1440
// ones.
const NamedEngine kSixPlaneEngines[] = {{"standard", ErrorDiffuseSixPlanes, 720, 720},
                                        {"1440", ErrorDiffuseSixPlanes1440, 1440, 720}};

// Planes in output order.
enum : int32_t { kD1, kD2, kS, kK, kL1, kL2 };
using Dots = std::array<bool, 6>;
using Amounts = std::vector<uint8_t>;  // node order: dark 1, light 1, dark 2, light 2, single, black

constexpr uint8_t kWhite = 255;
// These work in two ways. As a threshold, kNever keeps a light ink from printing, but as a dot
// count the same large number puts it above any matrix value, so the ink always prints.
constexpr int32_t kNever = 1000000, kAlways = -1000000;

// Source bytes that pick node (n, n, n) in the fixture's grid.
std::array<uint8_t, 3> Node(int32_t n) {
    // Grid nodes lie 8 source values apart, so node 3 is byte 24. From n = 32 on the cast would
    // wrap; the tests go no higher than 3.
    const auto b = static_cast<uint8_t>(8 * n);
    return {b, b, b};
}

// Flattens the triples in order, three bytes per pixel, as the engines read them.
std::vector<uint8_t> Pixels(std::initializer_list<std::array<uint8_t, 3>> pixels) {
    std::vector<uint8_t> bytes;
    for (const auto& p : pixels) bytes.insert(bytes.end(), p.begin(), p.end());
    return bytes;
}

const std::array<uint8_t, 3> kWhitePixel = {kWhite, kWhite, kWhite};

Dots DotsAt(const DiffusionPlanes& planes, int64_t position) {
    Dots d{};
    for (int32_t k = 0; k < 6; ++k) d[k] = planes.Bit(k, position);
    return d;
}

// Turns dots into text so that a failed comparison names the inks. Each name keeps its trailing
// space, so a lone dark 1 dot reads "D1 " and expected strings must include it.
std::string Show(const Dots& d) {
    const char* names[] = {"D1 ", "D2 ", "S ", "K ", "L1 ", "L2 "};
    std::string s;
    for (int32_t k = 0; k < 6; ++k) s += d[k] ? names[k] : "";
    return s.empty() ? "none" : s;
}

// Makes an amount its own dot count, so the numbers in a case can be compared directly with its
// matrix values. The table needs at least 256 entries.
void Identity(std::vector<int32_t>& dotCount) {
    for (int32_t i = 0; i < 256; ++i) dotCount[i] = i;
}

TEST(SixPlaneDiffusion, ArgumentChecksComeInOrderAndChangeNothing) {
    for (const NamedEngine& e : kSixPlaneEngines) {
        const struct {
            int32_t reserved10;
            uint32_t start, count;
            int32_t expected;
        } cases[] = {{1, 60, 5, SONTRA52_ERR_RUN_TOO_LONG},
                     {1, 0, 4, SONTRA52_ERR_ARG10},
                     {0, 2, UINT32_MAX, SONTRA52_ERR_RUN_TOO_LONG}};
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(e.name) + " expecting " + std::to_string(c.expected));
            ColourDiffusion f(e.xResolution, e.yResolution, 64);
            std::fill(f.errorLineA.begin(), f.errorLineA.end(), 3200);
            std::fill(f.errorLineB.begin(), f.errorLineB.end(), -3200);
            f.instance.history.prevRow = 3;
            f.instance.history.prevEnd = 17;
            const auto lineA = f.errorLineA, lineB = f.errorLineB;
            const std::vector<uint8_t> source(3 * 64, 40);
            DiffusionPlanes planes(6, 2);
            EXPECT_EQ(e.engine(&f.instance, source.data(), planes.Destination(), planes.stride, 3, c.count, c.start, 0,
                               9, c.reserved10, 0),
                      c.expected);
            EXPECT_EQ(planes.bytes, std::vector<uint8_t>(12, 0xA5));
            EXPECT_EQ(f.errorLineA, lineA);
            EXPECT_EQ(f.errorLineB, lineB);
            EXPECT_EQ(f.instance.history.prevRow, 3u);
            EXPECT_EQ(f.instance.history.prevEnd, 17u);
        }
        // A new fixture and a valid white run, so that the odd value in argument 11 is the one
        // thing that could be refused. The one-plane engines do refuse it, and before anything
        // else.
        ColourDiffusion f(e.xResolution, e.yResolution, 64);
        const std::vector<uint8_t> source(3 * 4, kWhite);
        DiffusionPlanes planes(6, 1);
        EXPECT_EQ(e.engine(&f.instance, source.data(), planes.Destination(), planes.stride, 0, 4, 0, 0, 0, 0, 77), 0)
            << e.name << ": argument 11 is not checked";
    }
}

// The row stays at 6, so no row is skipped and the line as a whole is kept. The new run starts at
// 30 where the last one ended at 20, and of the gap's columns 20 to 29 just the two at its ends
// lose their error, in both lines.
TEST(SixPlaneDiffusion, AnEmptyRunKeepsTheBookAndZeroesTheGapEnds) {
    for (const NamedEngine& e : kSixPlaneEngines) {
        SCOPED_TRACE(e.name);
        ColourDiffusion f(e.xResolution, e.yResolution, 64);
        std::fill(f.errorLineA.begin(), f.errorLineA.end(), 3200);
        std::fill(f.errorLineB.begin(), f.errorLineB.end(), 3200);
        f.instance.history.prevRow = 6;
        f.instance.history.prevEnd = 20;
        DiffusionPlanes planes(6, 1, 0xFF);
        // With a count of 0 the engine must not read the source, so a null pointer is passed.
        ASSERT_EQ(RunDiffusion(e.engine, f, nullptr, planes, 0, 30, 6, 3), 0);
        EXPECT_EQ(f.instance.history.prevRow, 6u);
        EXPECT_EQ(f.instance.history.prevEnd, 30u);
        for (int32_t x = 0; x < 64; ++x) {
            const int32_t expected = x == 20 || x == 29 ? 0 : 3200;
            EXPECT_EQ(f.CellA(x), expected) << x;
            EXPECT_EQ(f.CellB(x), expected) << x;
        }
        EXPECT_EQ(planes.bytes, std::vector<uint8_t>(6, 0xE0));
    }
}

// Black, dark 1 and dark 2 take consecutive ranges of one matrix value. With counts of 10 each, v
// from 0 to 9 prints black, 10 to 19 dark 1 and 20 to 29 dark 2. When the counts exceed 63
// together, as 30 + 20 + 30 does, dark 2 is measured from the top: v = 50 is above 63 - 20 = 43
// and within dark 1's 30 to 59, so both print.
TEST(SixPlaneDiffusion, DarkInksAndBlackAreStackedOnOneMatrixValue) {
    struct Case {
        const char* name;
        Amounts node;
        // v is the matrix value at the pixel's column and places black and the dark inks. m48 is
        // the value 48 columns on, wrapping at 64, and places the single ink independently of
        // them.
        int32_t v, m48;
        Dots dots;  // D1, D2, S, K, L1, L2
    };
    // fmax = 63; dot counts equal the amounts.
    const std::vector<Case> cases = {
        {"black below its count", {10, 0, 10, 0, 0, 10}, 5, 63, {0, 0, 0, 1, 0, 0}},
        {"dark 1 after black", {10, 0, 10, 0, 0, 10}, 15, 63, {1, 0, 0, 0, 0, 0}},
        {"dark 2 after dark 1", {10, 0, 10, 0, 0, 10}, 25, 63, {0, 1, 0, 0, 0, 0}},
        {"nothing above the stack", {10, 0, 10, 0, 0, 10}, 30, 63, {0, 0, 0, 0, 0, 0}},
        {"overfull: dark 2 from the top, with dark 1", {30, 0, 20, 0, 0, 30}, 50, 63, {1, 1, 0, 0, 0, 0}},
        {"overfull: dark 1 alone", {30, 0, 20, 0, 0, 30}, 40, 63, {1, 0, 0, 0, 0, 0}},
        {"overfull: black keeps dark 2 away", {0, 0, 60, 0, 0, 30}, 10, 63, {0, 0, 0, 1, 0, 0}},
        {"single ink on its own column", {0, 0, 0, 0, 20, 0}, 0, 19, {0, 0, 1, 0, 0, 0}},
        {"single ink at its count", {0, 0, 0, 0, 20, 0}, 0, 20, {0, 0, 0, 0, 0, 0}},
    };
    for (const NamedEngine& e : kSixPlaneEngines) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.name) + ": " + c.name);
            ColourDiffusion f(e.xResolution, e.yResolution, 64);
            Identity(f.dotCount);
            // Switches the light inks off, so that what prints comes from the matrix alone.
            std::fill(f.threshold.begin(), f.threshold.end(), kNever);
            f.SetNode(1, 1, 1, c.node);
            f.matrix[10] = c.v;
            f.matrix[(10 + 48) % 64] = c.m48;
            const auto source = Pixels({Node(1), kWhitePixel});
            DiffusionPlanes planes(6, 1);
            ASSERT_EQ(RunDiffusion(e.engine, f, source.data(), planes, 2, 10, 0), 0);
            EXPECT_EQ(Show(DotsAt(planes, 0)), Show(c.dots));
        }
    }
}

// The pixels at columns 8 to 11 are white, inked, white, white. The inked one takes in a held 500:
// with no dot line A's error is 50 + 500 = 550, so both neighbours end at 4 x 550 = 2200. With a
// dot worth 254 it is 296, giving 1184.
TEST(SixPlaneDiffusion, WhitePrintsNothingAndKeepsBothCarries) {
    // S1 for standard (high level, no light dot); F1 at 1440 (a light dot):
    // both carry 4/32 into the white pixel's cells.
    const struct {
        const NamedEngine& e;
        int32_t threshold, errorA, errorB;
    } cases[] = {{kSixPlaneEngines[0], kNever, 50, 70}, {kSixPlaneEngines[1], kAlways, 50 - 254, 70 - 254}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.e.name);
        ColourDiffusion f(c.e.xResolution, c.e.yResolution, 64);
        // Any amount exceeds -1, so the first kernel bound always applies: S1 in the standard
        // engine and, for a dot, F1 at 1440.
        f.SetKernelLevels(-1, -1, -1, -1);
        std::fill(f.threshold.begin(), f.threshold.end(), c.threshold);
        Identity(f.dotCount);
        f.FillNodes({0, 50, 0, 70, 60, 60});
        std::fill(f.errorLineA.begin(), f.errorLineA.end(), 32 * 500);
        std::fill(f.errorLineB.begin(), f.errorLineB.end(), 32 * 500);
        const auto source = Pixels({kWhitePixel, Node(2), kWhitePixel, kWhitePixel});
        DiffusionPlanes planes(6, 1);
        ASSERT_EQ(RunDiffusion(c.e.engine, f, source.data(), planes, 4, 8, 0), 0);
        // The leading white dropped its held error; only the next pixel's share is left.
        EXPECT_EQ(f.CellA(8), 4 * (c.errorA + 500));
        EXPECT_EQ(f.CellB(8), 4 * (c.errorB + 500));
        EXPECT_EQ(f.CellA(10), 4 * (c.errorA + 500));
        EXPECT_EQ(f.CellB(10), 4 * (c.errorB + 500));
        // The inked pixel's share two columns along landed here, and the white pixel wiped it when
        // its turn came.
        EXPECT_EQ(f.CellA(11), 0);
        for (int64_t p : {0, 2, 3}) EXPECT_EQ(Show(DotsAt(planes, p)), "none") << p;
    }
}

// Light 1 has amount 0 throughout, so line A holds nothing but old error. The engine goes on
// spreading it for four inked pixels and gives it up at the fifth, while line B, whose ink is
// present, keeps diffusing.
TEST(SixPlaneDiffusion, ALightInkAbsentFromFiveInkedNodesDropsItsError) {
    for (const NamedEngine& e : kSixPlaneEngines) {
        SCOPED_TRACE(e.name);
        ColourDiffusion f(e.xResolution, e.yResolution, 64);
        f.SetKernelLevels(-1, -1, -1, -1);  // S1 or F0: both carry in the standard set
        std::fill(f.threshold.begin(), f.threshold.end(), kNever);
        f.FillNodes({0, 0, 0, 40, 0, 0});  // light 2 only
        std::fill(f.errorLineA.begin(), f.errorLineA.end(), 32 * 100);
        std::fill(f.errorLineB.begin(), f.errorLineB.end(), 32 * 100);
        const auto n = Node(3);
        // Whites do not count: the fifth inked pixel is at position 6.
        const auto source = Pixels({n, n, kWhitePixel, n, n, kWhitePixel, n, kWhitePixel});
        DiffusionPlanes planes(6, 1);
        ASSERT_EQ(RunDiffusion(e.engine, f, source.data(), planes, 8, 0, 0), 0);
        EXPECT_NE(f.CellA(4), 0) << "the fourth inked pixel still diffuses";
        EXPECT_EQ(f.CellA(6), 0) << "held error dropped";
        EXPECT_EQ(f.CellA(7), 0) << "carry dropped";
        EXPECT_NE(f.CellB(6), 0);
        // The 100 units of held error must not turn into a light 1 dot at any of the eight
        // positions.
        EXPECT_EQ(planes.bytes[kL1 * planes.stride], 0);
    }
}

TEST(SixPlaneDiffusion, ADarkDotTakesAFullDotFromItsLightInk) {
    // Dark 1 is placed by the matrix (v = 5 < 0 + 20); light 1 then gets no dot
    // whatever its threshold, diffuses a = 50 + 20 - 254 and uses the no-dot kernel.
    const int32_t a = 50 + 20 - 254;
    const struct {
        const char* name;
        const NamedEngine& e;
        int32_t kernelLevel0;
        // With a = -184, S2 leaves 4 x -184 = -736 two columns to the left and 8 x -184 = -1472 in
        // the pixel's own cell. The +1 entry is what the white pixel leaves there: the carry 4a
        // for S1, and 0 for S2 and F0, which have none.
        std::vector<std::pair<int32_t, int32_t>> cells;  // offset, cell value
    } cases[] = {
        {"S2", kSixPlaneEngines[0], 255, {{-3, 0}, {-2, 4 * a}, {-1, 8 * a}, {0, 8 * a}, {1, 0}, {2, 4 * a}, {3, 0}}},
        {"S1 above the first level",
         kSixPlaneEngines[0],
         10,
         {{-3, 0}, {-2, 4 * a}, {-1, 4 * a}, {0, 8 * a}, {1, 4 * a}, {2, 4 * a}, {3, 0}}},
        {"F0 odd",
         kSixPlaneEngines[1],
         255,
         {{-3, 0}, {-2, 4 * a}, {-1, 8 * a}, {0, 8 * a}, {1, 0}, {2, 4 * a}, {3, 4 * a}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ColourDiffusion f(c.e.xResolution, c.e.yResolution, 64);
        f.SetKernelLevels(c.kernelLevel0, 255, 255, 255);
        // Light 1 would print at any error, so its absence below is due to the dark dot and not to
        // the threshold.
        std::fill(f.threshold.begin(), f.threshold.end(), kAlways);
        Identity(f.dotCount);
        f.SetNode(1, 1, 1, {20, 50, 0, 0, 0, 0});
        f.matrix[20] = 5;
        const auto source = Pixels({Node(1), kWhitePixel});
        DiffusionPlanes planes(6, 1);
        ASSERT_EQ(RunDiffusion(c.e.engine, f, source.data(), planes, 2, 20, 0), 0);
        EXPECT_EQ(Show(DotsAt(planes, 0)), "D1 ");
        for (const auto& [offset, value] : c.cells) EXPECT_EQ(f.CellA(20 + offset), value) << "offset " << offset;
    }
}

TEST(SixPlaneDiffusion, LightDotsFollowTheirThresholdWithJitter) {
    // No dithered dots: a = held / 32 (toward zero) + light + dark. m24 = 0
    // gives jitter +24 for light 1 and -24 for light 2; the index saturates at 511.
    struct Case {
        const char* name;
        Amounts node;
        // The index is the light amount plus twice its dark ink and twice black: 50 + 2 x 10 + 2 x
        // 30 = 130. The value compared is smaller, light plus dark, here 60, which just meets 36 +
        // 24.
        int32_t index, threshold;  // the one threshold entry set, all others never fire
        // Jitter works in opposite directions for the two inks. At m24 = 0, an amount of 100 meets
        // threshold 76 for light 1, as 76 + 24 = 100, and 124 for light 2, as 124 - 24 = 100.
        int32_t m24;
        bool light1, light2;
        // Divided by 32 toward zero: -33 becomes -1 and the amount 100 counts as 99, so light 1
        // fires at 75 and not at 76. The one-plane engines round the same value down to -2.
        int32_t held = 0;  // in both lines' cell
    };
    const std::vector<Case> cases = {
        {"light 1 at its threshold", {0, 100, 0, 0, 0, 0}, 100, 76, 0, true, false},
        {"light 1 above", {0, 100, 0, 0, 0, 0}, 100, 77, 0, false, false},
        {"light 2 subtracts the jitter", {0, 0, 0, 100, 0, 0}, 100, 124, 0, false, true},
        {"light 2 above", {0, 0, 0, 100, 0, 0}, 100, 125, 0, false, false},
        {"jitter from the dither value", {0, 100, 0, 0, 0, 0}, 100, 120, 200, true, false},
        {"index with dark and black", {10, 50, 0, 0, 0, 30}, 130, 36, 0, true, false},
        {"index 510 is its own", {0, 100, 0, 0, 0, 205}, 511, kAlways, 0, false, false},
        {"index 511", {0, 101, 0, 0, 0, 205}, 511, kAlways, 0, true, false},
        {"index 512 reads 511", {0, 102, 0, 0, 0, 205}, 511, kAlways, 0, true, false},
        {"index 1275 reads 511", {255, 255, 255, 255, 0, 255}, 511, kAlways, 0, true, true},
        {"negative held error truncates toward zero", {0, 100, 0, 0, 0, 0}, 100, 75, 0, true, false, -33},
        {"and not beyond", {0, 100, 0, 0, 0, 0}, 100, 76, 0, false, false, -33},
        {"light 2 likewise", {0, 0, 0, 100, 0, 0}, 100, 123, 0, false, true, -33},
        {"positive held error", {0, 100, 0, 0, 0, 0}, 100, 77, 0, true, false, 63},
    };
    for (const NamedEngine& e : kSixPlaneEngines) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.name) + ": " + c.name);
            ColourDiffusion f(e.xResolution, e.yResolution, 64);
            std::fill(f.threshold.begin(), f.threshold.end(), kNever);
            // The other entries never fire, so a dot also proves that the engine looked up exactly
            // this index.
            f.threshold[c.index] = c.threshold;
            f.SetNode(1, 1, 1, c.node);
            f.matrix[24] = c.m24;  // m24 of column 0
            f.CellA(0) = f.CellB(0) = c.held;
            const auto source = Pixels({Node(1), kWhitePixel});
            DiffusionPlanes planes(6, 1);
            ASSERT_EQ(RunDiffusion(e.engine, f, source.data(), planes, 2, 0, 0), 0);
            EXPECT_EQ(planes.Bit(kL1, 0), c.light1);
            EXPECT_EQ(planes.Bit(kL2, 0), c.light2);
        }
    }
}

// The amount 50 must be strictly above a bound to pass it, so 49 selects an entry and 50 hands on
// to the next. The no-dot kernels S2 and F0 are tried with bounds the amount would pass or not,
// which shows where the dot comes into the order.
TEST(SixPlaneDiffusion, LightInkKernelIsChosenInTheEnginesOrder) {
    // Light 1 of 50 alone at column 20 on an odd matrix value, then white:
    // line A holds exactly the chosen kernel's shares, its carry in the white
    // pixel's cell.
    const struct {
        const char* name;
        const NamedEngine& e;
        int32_t kernelLevels[4];
        bool dot;
        const Kernel& kernel;
    } cases[] = {
        {"S1 above the first level", kSixPlaneEngines[0], {49, 0, 0, 0}, true, kStandardKernels[kS1][1]},
        {"S2 without a dot", kSixPlaneEngines[0], {50, 0, 0, 0}, false, kStandardKernels[kS2][1]},
        {"S3 above the second level", kSixPlaneEngines[0], {50, 49, 0, 0}, true, kStandardKernels[kS3][1]},
        {"S4 otherwise, never S5 or S6", kSixPlaneEngines[0], {50, 50, 0, 0}, true, kStandardKernels[kS4][1]},
        {"F0 without a dot", kSixPlaneEngines[1], {0, 0, 0, 0}, false, kFineKernels[kF0][1]},
        {"F1 above the first level", kSixPlaneEngines[1], {49, 0, 0, 0}, true, kFineKernels[kF1][1]},
        {"F2 above the second level", kSixPlaneEngines[1], {50, 49, 0, 0}, true, kFineKernels[kF2][1]},
        {"F3 above the third level", kSixPlaneEngines[1], {50, 50, 49, 0}, true, kFineKernels[kF3][1]},
        {"F4 otherwise, never F5", kSixPlaneEngines[1], {50, 50, 50, 0}, true, kFineKernels[kF4][1]},
    };
    constexpr int32_t kX = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ColourDiffusion f(c.e.xResolution, c.e.yResolution, 64);
        f.SetKernelLevels(c.kernelLevels[0], c.kernelLevels[1], c.kernelLevels[2], c.kernelLevels[3]);
        std::fill(f.threshold.begin(), f.threshold.end(), c.dot ? kAlways : kNever);
        f.SetNode(1, 1, 1, {0, 50, 0, 0, 0, 0});
        // An odd value, so the expected kernels are the [1] forms of the tables.
        f.matrix[kX] = 1;
        const auto source = Pixels({Node(1), kWhitePixel});
        DiffusionPlanes planes(6, 1);
        ASSERT_EQ(RunDiffusion(c.e.engine, f, source.data(), planes, 2, kX, 0), 0);
        EXPECT_EQ(planes.Bit(kL1, 0), c.dot);

        std::vector<int32_t> expected(f.errorLineA.size(), 0);
        int32_t* const cell = expected.data() + kErrorLineGuard + kX;
        int32_t carry = 0;
        // The expected line is built with the engines' own kernel tables, so this test proves
        // which kernel was chosen and not that its weights are right. A light dot is worth 254, so
        // the error is 50 - 254 = -204 with a dot.
        ApplyKernel(c.kernel, cell, c.dot ? 50 - 254 : 50, carry);
        // The white pixel drops the share that the kernel put in its cell and leaves the carry in
        // its place.
        cell[1] = carry;
        EXPECT_EQ(Columns(f.errorLineA), Columns(expected));
    }
}

TEST(SixPlaneDiffusion, NodeChoiceIsDitheredByTheScaledMatrixValue24ColumnsOn) {
    // Source byte 12 lies between nodes 1 and 2 on every axis, `weight` being
    // node 1's; only node (2, 2, 2) has black, which then always dots. The
    // upper node is taken when weight <= (m24 >> s) AND 254, where s is the
    // number of significant bits of (cells + 1) >> 9.
    const struct {
        int32_t width, height;
        int32_t v, m24, m48;
        // A larger weight favours the lower node. With 64 cells, m24 = 150 reaches weight 150 but
        // not 151, and 151 does not reach it either, since AND 254 makes it 150. With 512 cells
        // the value is halved first: 300 >> 1 = 150.
        uint8_t weight;
        bool upper;
    } cases[] = {
        {64, 1, 0, 150, 0, 150, true},  // 64 cells: s = 0
        {64, 1, 0, 150, 0, 151, false},
        {64, 1, 0, 151, 0, 151, false},      // bit 0 plays no part
        {64, 1, 200, 100, 200, 150, false},  // m24 decides, not v or m48
        {64, 4, 0, 254, 0, 254, true},       // 256 cells: s = 0
        {64, 8, 0, 300, 0, 150, true},       // 512 cells: s = 1
        {64, 8, 0, 300, 0, 151, false},
        {64, 64, 0, 4000, 0, 250, true},  // 4,096 cells: s = 4
        {64, 64, 0, 4000, 0, 251, false},
        {1, 511, 200, 200, 200, 100, true},  // 511 cells: (511 + 1) >> 9 = 1, so s = 1
        {1, 511, 200, 200, 200, 101, false},
    };
    for (const NamedEngine& e : kSixPlaneEngines) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << e.name << ": " << c.width << " x " << c.height << " m24 " << c.m24
                                              << " weight " << int{c.weight});
            ColourDiffusion f(e.xResolution, e.yResolution, 64);
            std::vector<int32_t> matrix(static_cast<std::size_t>(c.width * c.height), 0);
            matrix[0] = c.v;
            // Only the 64-wide matrices have separate cells 24 and 48 in their first row. In the
            // 1-wide ones, going 24 or 48 columns on wraps back to the same cell.
            if (c.width == 64) {
                matrix[24] = c.m24;
                matrix[48] = c.m48;
            }
            f.SetMatrix(c.width, c.height, matrix);
            std::fill(f.threshold.begin(), f.threshold.end(), kNever);
            // Gives amount 255 a count that no matrix value reaches, so a black dot appears
            // exactly when the upper node was taken.
            f.dotCount[255] = kNever;
            f.SetNode(2, 2, 2, {0, 0, 0, 0, 0, 255});
            f.gridStep[12] = GridStep{1, c.weight};
            const auto source = Pixels({{12, 12, 12}, kWhitePixel});
            DiffusionPlanes planes(6, 1);
            ASSERT_EQ(RunDiffusion(e.engine, f, source.data(), planes, 2, 0, 0), 0);
            EXPECT_EQ(planes.Bit(kK, 0), c.upper);
        }
    }
}

TEST(SixPlaneDiffusion, SourceSteppingFollowsTheInputStep) {
    // Node 3 has black that always dots, node 1 none: the black plane shows
    // which source pixel each output pixel read.
    const struct {
        // Step 1 lets pixels 0 and 1 share source pixel 0. Steps -1 and 0 both read one source
        // pixel per output pixel, whereas the one-plane engines merge two source bytes at -1.
        int32_t inputStep;
        std::vector<bool> black;
    } cases[] = {
        {1, {false, false, true, true}},   // a source pixel serves a pair
        {-1, {false, true, false, true}},  // each output pixel reads its own
        {0, {false, true, false, true}},
    };
    for (const NamedEngine& e : kSixPlaneEngines) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << e.name << ": inputStep " << c.inputStep);
            ColourDiffusion f(e.xResolution, e.yResolution, 64, c.inputStep);
            std::fill(f.threshold.begin(), f.threshold.end(), kNever);
            f.dotCount[255] = kNever;
            f.SetNode(3, 3, 3, {0, 0, 0, 0, 0, 255});
            const auto source = Pixels({Node(1), Node(3), Node(1), Node(3)});
            DiffusionPlanes planes(6, 1);
            ASSERT_EQ(RunDiffusion(e.engine, f, source.data(), planes, 4, 0, 0), 0);
            for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(planes.Bit(kK, p), c.black[p]) << "pixel " << p;
        }
    }
}

TEST(SixPlaneDiffusion, AveragingCanPushTheThresholdIndexPastTheTable) {
    // 254 + 2 x 128 = 510 alone; averaged with 255 + 2 x 129 on an even value: 255 + 2 x 129 = 513.
    for (const NamedEngine& e : kSixPlaneEngines) {
        ColourDiffusion f(e.xResolution, e.yResolution, 64);
        std::fill(f.threshold.begin(), f.threshold.end(), kNever);
        // Just the table's last entry fires. Pixel 0 has index 510 and stays blank; pixel 1 has
        // 513 and prints only if the index is held at 511.
        f.threshold[511] = kAlways;
        f.SetNode(1, 1, 1, {0, 255, 0, 0, 0, 129});
        f.SetNode(1, 1, 2, {0, 254, 0, 0, 0, 128});
        const auto source = Pixels({{8, 8, 16}, Node(1)});
        DiffusionPlanes planes(6, 1);
        ASSERT_EQ(RunDiffusion(e.engine, f, source.data(), planes, 2, 0, 0), 0);
        EXPECT_FALSE(planes.Bit(kL1, 0)) << e.name;
        EXPECT_TRUE(planes.Bit(kL1, 1)) << e.name;
    }
}

// An inked pixel whose node is at most one step from the previous inked pixel's node on each axis
// takes the mean of both nodes' amounts. Light 1 of 10 and 21 gives 15.5, which an even matrix
// value rounds up to 16 and an odd one down to 15. Black of 20 and 40 gives 30, so v = 34 prints
// none, though the 40 alone would have printed.
TEST(SixPlaneDiffusion, NeighbouringNodesAreAveragedWithThePreviousInkedPixel) {
    // Light inks are read back from the error lines (no dots, S2: a pixel's
    // own cell ends as 8 x its error); black and single ink from their dots.
    struct Case {
        const char* name;
        std::array<uint8_t, 3> second;  // source of the second inked pixel
        // A previous single ink of up to 11 is averaged: (11 + 41) / 2 = 26 stays under the matrix
        // value 30 and prints nothing. From 12 on the pixel's own 41 counts and prints, while the
        // other inks are still averaged.
        int32_t previousSingle, v;
        bool whiteBetween;
        int32_t light1, light2;  // as averaged
        bool black, single;
    };
    const Amounts first = {0, 10, 0, 30, 11, 20};
    const std::vector<Case> cases = {
        {"even value rounds up", {16, 8, 16}, 11, 34, false, 16, 36, false, false},
        {"odd value rounds down", {16, 8, 16}, 11, 35, false, 15, 35, false, false},
        {"single ink of 12 before is not averaged", {16, 8, 16}, 12, 34, false, 16, 36, false, true},
        {"nodes two apart are not averaged", {24, 8, 8}, 11, 34, false, 21, 41, true, true},
        {"across a white gap", {16, 8, 16}, 11, 34, true, 16, 36, false, false},
    };
    for (const NamedEngine& e : kSixPlaneEngines) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.name) + ": " + c.name);
            ColourDiffusion f(e.xResolution, e.yResolution, 64);
            f.SetKernelLevels(255, 255, 255, 255);
            std::fill(f.threshold.begin(), f.threshold.end(), kNever);
            Identity(f.dotCount);
            Amounts a = first;
            a[4] = static_cast<uint8_t>(c.previousSingle);
            f.SetNode(1, 1, 1, a);
            const Amounts second = {0, 21, 0, 41, 41, 40};
            f.SetNode(c.second[0] / 8, c.second[1] / 8, c.second[2] / 8, second);
            // The white pixel moves the second inked pixel one column on, so both its matrix cells
            // and the share it receives change with it.
            const uint32_t x0 = 4, x1 = c.whiteBetween ? 6 : 5;
            f.matrix[x0] = 62;  // no black for the first pixel; even, so F0 shares as S2 does
            f.matrix[x1] = c.v;
            f.matrix[(x1 + 48) % 64] = 30;
            const auto source =
                c.whiteBetween ? Pixels({Node(1), kWhitePixel, c.second, kWhitePixel}) : Pixels({Node(1), c.second});
            DiffusionPlanes planes(6, 1);
            ASSERT_EQ(RunDiffusion(e.engine, f, source.data(), planes, c.whiteBetween ? 4 : 2, x0, 0), 0);
            // The first pixel's share already in the second's cell: 8/32 next door, 4/32 two along.
            const int32_t shareA = (c.whiteBetween ? 4 : 8) * 10 / 32, shareB = (c.whiteBetween ? 4 : 8) * 30 / 32;
            // Next door the held part is 8 x 10 / 32 = 2 after truncation, so with the averaged 16
            // the cell must read 8 x 18 = 144. Line B gets 7 and 36, which makes 344.
            EXPECT_EQ(f.CellA(x1), 8 * (shareA + c.light1));
            EXPECT_EQ(f.CellB(x1), 8 * (shareB + c.light2));
            EXPECT_EQ(planes.Bit(kK, x1 - x0), c.black);
            EXPECT_EQ(planes.Bit(kS, x1 - x0), c.single);
        }
    }
}

// The second run starts at column 5, right where the first ended, on a node one step away. Were
// the previous node remembered across calls, light 1 would average to 15 or 16; the cell shows the
// full 21.
TEST(SixPlaneDiffusion, TheFirstInkedPixelOfARunIsNotAveraged) {
    for (const NamedEngine& e : kSixPlaneEngines) {
        ColourDiffusion f(e.xResolution, e.yResolution, 64);
        f.SetKernelLevels(255, 255, 255, 255);
        std::fill(f.threshold.begin(), f.threshold.end(), kNever);
        f.SetNode(1, 1, 1, {0, 10, 0, 0, 0, 0});
        f.SetNode(2, 1, 2, {0, 21, 0, 0, 0, 0});
        const auto first = Pixels({Node(1)}), second = Pixels({{16, 8, 16}, kWhitePixel});
        DiffusionPlanes planes(6, 1);
        ASSERT_EQ(RunDiffusion(e.engine, f, first.data(), planes, 1, 4, 0), 0);  // odd count: no diffusion
        ASSERT_EQ(RunDiffusion(e.engine, f, second.data(), planes, 2, 5, 0), 0);
        EXPECT_EQ(f.CellA(5), 8 * 21) << e.name;
    }
}

// The last pixel of an odd count has all six inks dithered, with amounts below 32 dropped. Light
// inks use twice their count, so 32 covers 64 values and prints at 63. Dark 2 is counted from the
// top: with 40 it needs v above 63 - 40 = 23, so 24 prints it and 23 leaves the place to the
// single ink.
TEST(SixPlaneDiffusion, TheLastPixelOfAnOddCountIsDitheredOnly) {
    struct Case {
        const char* name;
        Amounts node;
        int32_t v, m48;
        Dots dots;  // D1, D2, S, K, L1, L2
    };
    // fmax = 63, dot counts equal the amounts, amounts below 32 count as 0.
    const std::vector<Case> cases = {
        {"light 1 below twice its count", {0, 32, 0, 0, 0, 0}, 0, 63, {0, 0, 0, 0, 1, 0}},
        {"an amount of 31 counts as none", {0, 31, 0, 0, 0, 0}, 0, 0, {0, 0, 0, 0, 0, 0}},
        {"light 2 from the top", {0, 0, 0, 32, 0, 0}, 0, 0, {0, 0, 0, 0, 0, 1}},
        {"both light inks", {0, 32, 0, 32, 0, 0}, 0, 63, {0, 0, 0, 0, 1, 1}},
        {"black", {40, 0, 0, 0, 0, 40}, 39, 63, {0, 0, 0, 1, 0, 0}},
        {"dark 1 after black", {40, 0, 0, 0, 0, 40}, 40, 63, {1, 0, 0, 0, 0, 0}},
        {"dark 2 from the top", {0, 0, 40, 0, 35, 0}, 24, 63, {0, 1, 0, 0, 0, 0}},
        {"single after dark 2", {0, 0, 40, 0, 35, 0}, 23, 63, {0, 0, 1, 0, 0, 0}},
        {"dark 2 may meet black here", {0, 0, 40, 0, 0, 63}, 30, 63, {0, 1, 0, 1, 0, 0}},
    };
    for (const NamedEngine& e : kSixPlaneEngines) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.name) + ": " + c.name);
            ColourDiffusion f(e.xResolution, e.yResolution, 64);
            Identity(f.dotCount);
            // If the light inks went through diffusion they would print at once, so the cases
            // without light dots show that thresholds play no part here.
            std::fill(f.threshold.begin(), f.threshold.end(), kAlways);
            std::fill(f.errorLineA.begin(), f.errorLineA.end(), 77);
            std::fill(f.errorLineB.begin(), f.errorLineB.end(), 78);
            f.instance.history.prevRow = 5;  // no clearing rule applies to row 0
            f.SetNode(2, 2, 2, c.node);
            f.matrix[7] = c.v;
            f.matrix[(7 + 48) % 64] = c.m48;
            // The lower node's weight 128 rounds up to the next node.
            f.gridStep[9] = GridStep{1, 128};
            const auto source = Pixels({{9, 9, 9}});
            DiffusionPlanes planes(6, 1, 0xFF);
            ASSERT_EQ(RunDiffusion(e.engine, f, source.data(), planes, 1, 7, 0, 0), 0);
            EXPECT_EQ(Show(DotsAt(planes, 0)), Show(c.dots));
            // The run covers one bit. The other seven started as ones and must be cleared in all
            // six planes.
            for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(planes.bytes[k] & 0x7F, 0) << "plane " << k;
            // The two lines hold different values, 77 and 78, and must come out untouched: this
            // pixel neither takes in held error nor passes any on.
            EXPECT_EQ(Columns(f.errorLineA), std::vector<int32_t>(64, 77));
            EXPECT_EQ(Columns(f.errorLineB), std::vector<int32_t>(64, 78));
            EXPECT_EQ(f.instance.history.prevEnd, 8u);
        }
    }
}

// The last pixel leaves its cell alone, so column 2 still holds what the first two pixels spread
// into it: 4 x 40 + 8 x 50 = 560. A white pixel would have wiped it.
TEST(SixPlaneDiffusion, AnOddRunEndsWithTheLastPixelRule) {
    // Three pixels with inputStep 1: pixels 0 and 1 share the first source
    // pixel, the last pixel reads the second. Diffusion stops before it.
    for (const NamedEngine& e : kSixPlaneEngines) {
        SCOPED_TRACE(e.name);
        ColourDiffusion f(e.xResolution, e.yResolution, 64, 1);
        Identity(f.dotCount);
        std::fill(f.threshold.begin(), f.threshold.end(), kNever);
        f.SetKernelLevels(255, 255, 255, 255);
        f.SetNode(1, 1, 1, {0, 40, 0, 0, 0, 0});
        f.SetNode(3, 3, 3, {0, 0, 0, 0, 0, 50});  // black 50 > v = 0
        const auto source = Pixels({Node(1), Node(3)});
        DiffusionPlanes planes(6, 1);
        ASSERT_EQ(RunDiffusion(e.engine, f, source.data(), planes, 3, 0, 0), 0);
        EXPECT_EQ(planes.Bit(kK, 0), false);
        EXPECT_EQ(planes.Bit(kK, 2), true);
        // S2 shares of the first two pixels only: 4/32 of a0 = 40, 8/32 of a1 = 40 + 8 x 40 / 32.
        EXPECT_EQ(f.CellA(2), 4 * 40 + 8 * (40 + 8 * 40 / 32));
        EXPECT_EQ(f.CellA(3), 4 * (40 + 8 * 40 / 32));
    }
}

// About one pixel in ten is white, so that rows also contain gaps between inked pixels. A white
// pixel gets 255 in all three channels, others three independent bytes.
std::vector<uint8_t> RandomColour(std::size_t pixels, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> byte(0, 255), white(0, 9);
    std::vector<uint8_t> v(3 * pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        const bool isWhite = white(random) == 0;
        for (int32_t c = 0; c < 3; ++c) v[3 * i + c] = isWhite ? kWhite : static_cast<uint8_t>(byte(random));
    }
    return v;
}

TEST(SixPlaneDiffusion, ErrorFallingOffTheLineIsDropped) {
    // With a margin of one full matrix width, column x of the narrow line and x + 64 of the wide
    // one read the same matrix values, including those taken 24 and 48 columns on.
    constexpr int32_t kWidth = 48, kMargin = 64, kRows = 40;  // kMargin: the matrix width
    for (const NamedEngine& e : kSixPlaneEngines) {
        SCOPED_TRACE(e.name);
        ColourDiffusion narrow(e.xResolution, e.yResolution, kWidth);
        ColourDiffusion wide(e.xResolution, e.yResolution, kWidth + 2 * kMargin);
        SetProductionTables(narrow);
        SetProductionTables(wide);
        // Spoils the guards at both ends of both lines with values large enough to change dots if
        // they were ever read.
        for (int32_t g = 0; g < kErrorLineGuard; ++g) {
            narrow.errorLineA[g] = narrow.errorLineB[g] = 1000000 + g;
            narrow.errorLineA[narrow.errorLineA.size() - 1 - g] = -1000000 - g;
            narrow.errorLineB[narrow.errorLineB.size() - 1 - g] = -1000000 - g;
        }
        for (int32_t row = 0; row < kRows; ++row) {
            const auto source = RandomColour(kWidth, 500 + row);
            // The previous row has spread error into the margins, where the narrow line has
            // guards, so both lines are wiped there before each row.
            for (int32_t x = -kErrorLineGuard; x < kWidth + 2 * kMargin + kErrorLineGuard; ++x) {
                if (x < kMargin || x >= kMargin + kWidth) wide.CellA(x) = wide.CellB(x) = 0;
            }
            DiffusionPlanes a(6, kWidth / 8), b(6, kWidth / 8);
            ASSERT_EQ(RunDiffusion(e.engine, narrow, source.data(), a, kWidth, 0, static_cast<uint32_t>(row)), 0);
            ASSERT_EQ(RunDiffusion(e.engine, wide, source.data(), b, kWidth, kMargin, static_cast<uint32_t>(row)), 0);
            ASSERT_EQ(a.bytes, b.bytes) << "row " << row;
        }
    }
}

// Flat light inks: each light dot is worth 254, and what is not printed is
// still held in the line, save under one unit per pixel (cell / 32 truncates).
TEST(SixPlaneDiffusion, FlatLightInksConvergeToTheirAmount) {
    const struct {
        const NamedEngine& e;
        int32_t kernelLevels[4];
        int32_t light1, light2;
    } cases[] = {
        {kSixPlaneEngines[0], {0, 0, 0, 0}, 64, 100},       // S1
        {kSixPlaneEngines[0], {255, 30, 0, 0}, 64, 20},     // S2, S3 and S4
        {kSixPlaneEngines[1], {0, 0, 0, 0}, 64, 100},       // F0 and F1
        {kSixPlaneEngines[1], {255, 60, 30, 0}, 80, 40},    // F0, F2 and F3
        {kSixPlaneEngines[1], {255, 255, 255, 0}, 30, 12},  // F0 and F4
    };
    constexpr int32_t kWidth = 512, kRows = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.e.name) + " light " + std::to_string(c.light1) + ", " + std::to_string(c.light2));
        ColourDiffusion f(c.e.xResolution, c.e.yResolution, kWidth);
        f.SetKernelLevels(c.kernelLevels[0], c.kernelLevels[1], c.kernelLevels[2], c.kernelLevels[3]);
        std::mt19937 random(9);
        std::vector<int32_t> matrix(64 * 8);
        // Taken straight from the generator, whose output the standard fixes, so the matrix is the
        // same with any standard library.
        for (int32_t& v : matrix) v = static_cast<int32_t>(random() % 512);
        f.SetMatrix(64, 8, matrix);
        std::fill(f.threshold.begin(), f.threshold.end(), 128);
        // All nodes get the same amounts, so neither the dithered choice of node nor averaging
        // with the previous pixel can change them, and the expected total is simply amount times
        // pixels.
        f.FillNodes({0, static_cast<uint8_t>(c.light1), 0, static_cast<uint8_t>(c.light2), 0, 0});
        std::vector<uint8_t> source(3 * kWidth, 100);
        int64_t dots1 = 0, dots2 = 0;
        for (int32_t row = 0; row < kRows; ++row) {
            DiffusionPlanes planes(6, kWidth / 8);
            // Rows run from 0 upward without a gap. A skipped row could clear held error and break
            // the balance below.
            ASSERT_EQ(RunDiffusion(c.e.engine, f, source.data(), planes, kWidth, 0, static_cast<uint32_t>(row)), 0);
            for (int32_t x = 0; x < kWidth; ++x) {
                dots1 += planes.Bit(kL1, x);
                dots2 += planes.Bit(kL2, x);
            }
        }
        int64_t pending1 = 0, pending2 = 0;
        for (int32_t x = 0; x < kWidth; ++x) {
            pending1 += f.CellA(x) / 32;
            pending2 += f.CellB(x) / 32;
        }
        const double pixels = kWidth * kRows;
        // The tolerance is 102,400 units, one per pixel. For light 1 of 64 the total is 6,553,600,
        // so the dots plus what is still held must come within about 1.6 percent of it.
        EXPECT_NEAR(static_cast<double>(254 * dots1 + pending1), c.light1 * pixels, pixels);
        EXPECT_NEAR(static_cast<double>(254 * dots2 + pending2), c.light2 * pixels, pixels);
    }
}

}  // namespace
}  // namespace sontra52::testing

/*
 * Builds colour table blocks in memory, loads them with LoadColorTable and compares the resulting
 * CmLut and instance with expected values. A ColorTableDesign holds header fields, axis positions
 * and node values; BuildColorTable turns it into bytes, which some tests patch or shorten before
 * the load. The CmHandle supplies the instance with its settings and print mode, and these help
 * decide whether the nodes on the gray axis keep their grid bytes, take the gray column or take
 * the override. The rejection and failure tests also compare the count of live blocks before and
 * after the load.
 */
#include "cm/color_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cm_test_support.h"
#include "mem/fault_seam.h"

namespace sontra52 {
namespace {

using testing::BuildColorTable;
using testing::CmHandle;
using testing::ColorTableDesign;

// Every node holds 9, 10, 11, ... so a rewritten gray node stands out.
ColorTableDesign MarkedDesign(int channels) {
    ColorTableDesign design;
    design.axis = {0, 127, 255};
    design.channels = channels;
    design.node = [channels](int, int, int, uint8_t* out) {
        for (int c = 0; c < channels; ++c) out[c] = static_cast<uint8_t>(9 + c);
    };
    // One value for each of the three gray nodes. None of them falls among the marks, which run
    // from 9 to 12 with four channels, so a node that took the column can't be mistaken for one
    // that kept its grid.
    design.grayColumn = {200, 100, 0};
    return design;
}

// Node (j, j, j) of a 3-point grid.
std::vector<uint8_t> GrayNode(const CmLut& lut, int j) {
    const auto c = static_cast<size_t>(lut.channels);
    // The third index moves fastest, so one step along the gray axis passes 9 + 3 + 1 = 13 nodes.
    // With j = 2 that is node 26, the last of 27, at byte 104 when there are four channels. The
    // stride holds for a 3-point grid only.
    const uint8_t* node = lut.table + static_cast<size_t>(j) * (9 + 3 + 1) * c;
    return {node, node + c};
}

TEST(ColorTable, HeaderFieldsAreRead) {
    ColorTableDesign design;
    design.tableKind = 49;
    // Type 2 goes in and type 1 is expected back, because the loader folds the two.
    design.tableType = 2;
    // 200 has to come back positive, while the -128 in pairShift has to stay negative.
    design.dominantTrim[0] = 10, design.dominantTrim[1] = 20, design.dominantTrim[2] = 200;
    design.pairShift[0] = -3, design.pairShift[1] = 4, design.pairShift[2] = -128;
    design.saturationBoost = -7;
    design.pairTrim[0] = 5, design.pairTrim[1] = -6, design.pairTrim[2] = 127;
    design.densityLow = 250;
    design.densityHigh = -300;
    design.levels[0] = 1, design.levels[1] = -2, design.levels[2] = 300, design.levels[3] = -400;
    design.axis = {0, 40, 255};
    design.channels = 4;
    std::vector<uint8_t> block = BuildColorTable(design);
    // Patched straight into the block. The six bytes come back in reserved40 as three big-endian
    // signed 16-bit numbers: 0x12 0x34 gives 0x1234, 0xFF 0xFE gives -2 and 0x80 0x00 gives
    // -32768.
    block[52] = 0x12, block[53] = 0x34, block[54] = 0xFF, block[55] = 0xFE, block[56] = 0x80, block[57] = 0x00;

    CmHandle handle(testing::NeutralSettings(), testing::ColourMode());
    // Both ids must be on the instance before the load, since the lut is expected to show the same
    // values afterwards.
    handle.cm->tableId = 10;
    handle.cm->halftoneId = -1;
    ASSERT_EQ(LoadColorTable(handle.cm, testing::Sized(block)), SONTRA52_OK);
    const CmLut& lut = handle.Lut();
    const CmInstance& cm = *handle.cm;
    EXPECT_EQ(lut.tableId, 10);
    EXPECT_EQ(lut.halftoneId, -1);
    EXPECT_EQ(cm.tableKind, 49);
    EXPECT_EQ(lut.tableType, 1);
    EXPECT_EQ(lut.channels, 4);
    EXPECT_EQ(lut.densityLow, 250);
    EXPECT_EQ(lut.densityHigh, -300);
    EXPECT_EQ((std::vector<int32_t>{lut.levels, lut.levels + 4}), (std::vector<int32_t>{1, -2, 300, -400}));
    EXPECT_EQ((std::vector<int32_t>{lut.reserved40, lut.reserved40 + 3}), (std::vector<int32_t>{0x1234, -2, -32768}));
    EXPECT_EQ((std::vector<int16_t>{cm.dominantTrim, cm.dominantTrim + 3}), (std::vector<int16_t>{10, 20, 200}));
    EXPECT_EQ((std::vector<int16_t>{cm.pairShift, cm.pairShift + 3}), (std::vector<int16_t>{-3, 4, -128}));
    EXPECT_EQ((std::vector<int16_t>{cm.pairTrim, cm.pairTrim + 3}), (std::vector<int16_t>{5, -6, 127}));
    EXPECT_EQ(cm.saturationBoost, -7);
    EXPECT_EQ(lut.points0, 3);
    EXPECT_EQ(lut.points1, 3);
    EXPECT_EQ(lut.points2, 3);
    for (int a = 0; a < 3; ++a) {
        const uint8_t* axis = a == 0 ? lut.axis0 : a == 1 ? lut.axis1 : lut.axis2;
        EXPECT_EQ((std::vector<uint8_t>{axis, axis + 3}), design.axis) << a;
    }
    ASSERT_NE(lut.table, nullptr);
    // The grid starts at the very beginning of its memory block, so both pointers hold the same
    // address.
    EXPECT_EQ(lut.tableBlock, static_cast<void*>(lut.table));
}

TEST(ColorTable, GrayAxisFollowsSourceAndMethod) {
    // What a gray node holds after the load: its own grid bytes, the gray column in the last
    // channel with zeros before it, or the gray column in every channel.
    enum Gray { Kept, BlackOnly, AllChannels };
    struct Case {
        const char* name;
        uint8_t tableType;
        int32_t method;
        int32_t sourceFormat;
        int32_t grayOption;
        int32_t colorAdjust;
        int channels;
        int32_t composite;
        Gray gray;
    };
    // A composite of 0 alone doesn't rewrite the gray nodes: type 0 has it and still keeps its
    // grid. Colour adjust 1 brings composite back to 1 even where gray option 50 would have
    // cleared it.
    const Case cases[] = {
        {"type 1 monochrome", 1, 3, 0, 0, 0, 4, 0, BlackOnly},
        {"type 2 loads as 1", 2, 3, 0, 0, 0, 4, 0, BlackOnly},
        {"type 3 monochrome", 3, 3, 0, 0, 0, 4, 0, BlackOnly},
        {"method 2 fills every channel", 1, 2, 0, 0, 0, 4, 0, AllChannels},
        {"method 2, one channel", 1, 2, 0, 0, 0, 1, 0, AllChannels},
        {"type 0 monochrome untouched", 0, 3, 0, 0, 0, 4, 0, Kept},
        {"colour source keeps the grid", 1, 3, 1, 0, 0, 4, 1, Kept},
        {"gray option 50 prints black only", 1, 3, 1, 50, 0, 4, 0, BlackOnly},
        {"colour adjust 1 keeps the grid", 1, 3, 0, 0, 1, 4, 1, Kept},
        {"colour adjust 1 beats gray option 50", 1, 3, 1, 50, 1, 4, 1, Kept},
    };
    for (const Case& c : cases) {
        ColorTableDesign design = MarkedDesign(c.channels);
        design.tableType = c.tableType;
        ColorSettings settings = testing::NeutralSettings();
        settings.grayOption = c.grayOption;
        settings.colorAdjust = c.colorAdjust;
        PrintMode mode = testing::ColourMode();
        mode.halftoneMethod = c.method;
        mode.sourceFormat = c.sourceFormat;
        // With ink set 0 the gray column reaches the nodes unscaled, as the "no colour ink set"
        // case of BlackCurveScalesGrayBlack shows, so the column values can be compared directly.
        mode.inkSet = 0;
        CmHandle handle(settings, mode);
        ASSERT_EQ(LoadColorTable(handle.cm, testing::Unsized(BuildColorTable(design))), SONTRA52_OK) << c.name;
        const CmLut& lut = handle.Lut();
        EXPECT_EQ(lut.grayComposite, c.composite) << c.name;
        for (int j = 0; j < 3; ++j) {
            const uint8_t g = design.grayColumn[static_cast<size_t>(j)];
            std::vector<uint8_t> want(static_cast<size_t>(c.channels));
            for (int k = 0; k < c.channels; ++k) {
                const bool black = k == c.channels - 1;
                // For the middle node with four channels, Kept wants {9, 10, 11, 12}, AllChannels
                // wants {100, 100, 100, 100} and BlackOnly wants {0, 0, 0, 100}.
                want[static_cast<size_t>(k)] = c.gray == Kept          ? static_cast<uint8_t>(9 + k)
                                               : c.gray == AllChannels ? g
                                               : black                 ? g
                                                                       : 0;
            }
            EXPECT_EQ(GrayNode(lut, j), want) << c.name << " node " << j;
        }
        // A node off the gray axis is never rewritten.
        EXPECT_EQ(lut.table[static_cast<size_t>(c.channels)], 9) << c.name;
    }
}

TEST(ColorTable, BlackCurveScalesGrayBlack) {
    struct Case {
        const char* name;
        int16_t low, high;
        int32_t inkSet;
        std::vector<uint8_t> black;  // of the gray nodes, for gray column 255, 128, 0
    };
    // The ends 255 and 0 come out unchanged in each case, so the middle node tells the cases
    // apart. At 50 / 50 the value 128 would grow to about twice its size, beyond a byte, and stops
    // at 255.
    const Case cases[] = {
        {"250 / 100", 250, 100, 3, {255, 94, 0}},
        {"no colour ink set", 250, 100, 0, {255, 128, 0}},
        {"both 100", 100, 100, 3, {255, 128, 0}},
        {"zero divisor keeps the value", 0, 0, 3, {255, 128, 0}},
        {"below 100 is limited to 255", 50, 50, 3, {255, 255, 0}},
    };
    for (const Case& c : cases) {
        ColorTableDesign design = MarkedDesign(4);
        design.tableType = 3;
        design.grayColumn = {255, 128, 0};
        design.densityLow = c.low;
        design.densityHigh = c.high;
        ColorSettings settings = testing::NeutralSettings();
        settings.grayOption = 50;  // colour source printing gray with black
        PrintMode mode = testing::ColourMode();
        // Ink set 0 switches the curve off, even with the 250 / 100 percentages that turn 128 into
        // 94 under ink set 3.
        mode.inkSet = c.inkSet;
        CmHandle handle(settings, mode);
        ASSERT_EQ(LoadColorTable(handle.cm, testing::Unsized(BuildColorTable(design))), SONTRA52_OK) << c.name;
        for (int j = 0; j < 3; ++j) {
            // Index 3 is black, the last of the four channels and the one the curve acts on here.
            EXPECT_EQ(GrayNode(handle.Lut(), j)[3], c.black[static_cast<size_t>(j)]) << c.name << " node " << j;
        }
    }
}

TEST(ColorTable, GrayOverrideNeedsAllFourConditions) {
    struct Case {
        const char* name;
        uint8_t tableKind;
        int32_t method;
        int32_t colorMode;
        int32_t colorAdjust;
        int32_t grayOption;
        bool overridden;
    };
    // The first row meets table kind 50, colour mode 2, colour adjust 0 and composite output. The
    // failing rows each break one of these, so a condition dropped from the loader shows up as a
    // single failing name.
    const Case cases[] = {
        {"all four", 50, 3, 2, 0, 0, true},         {"method 0 implies colour mode 2", 50, 0, 0, 0, 0, true},
        {"table kind 49", 49, 3, 2, 0, 0, false},   {"colour mode 0", 50, 3, 0, 0, 0, false},
        {"colour adjust 1", 50, 3, 2, 1, 0, false}, {"colour adjust 4 clears colour mode", 50, 3, 2, 4, 0, false},
        {"not composite", 50, 3, 2, 0, 50, false},
    };
    for (const Case& c : cases) {
        ColorTableDesign design = MarkedDesign(4);
        design.tableKind = c.tableKind;
        // The override is stored node by node, with the four channels of a node side by side. Node
        // 1 gets 101, 111, 121, 131, and the highest value, 132, still fits a byte.
        for (uint8_t j = 0; j < 3; ++j)
            for (uint8_t k = 0; k < 4; ++k) design.grayOverride.push_back(static_cast<uint8_t>(100 + 10 * k + j));
        ColorSettings settings = testing::NeutralSettings();
        settings.colorMode = c.colorMode;
        settings.colorAdjust = c.colorAdjust;
        settings.grayOption = c.grayOption;
        PrintMode mode = testing::ColourMode();
        mode.halftoneMethod = c.method;
        CmHandle handle(settings, mode);
        ASSERT_EQ(LoadColorTable(handle.cm, testing::Unsized(BuildColorTable(design))), SONTRA52_OK) << c.name;
        for (int j = 0; j < 3; ++j) {
            const std::vector<uint8_t> want =
                c.overridden ? std::vector<uint8_t>{static_cast<uint8_t>(100 + j), static_cast<uint8_t>(110 + j),
                                                    static_cast<uint8_t>(120 + j), static_cast<uint8_t>(130 + j)}
                             : std::vector<uint8_t>{9, 10, 11, 12};
            EXPECT_EQ(GrayNode(handle.Lut(), j), want) << c.name << " node " << j;
        }
    }
}

TEST(ColorTable, MalformedTablesAreRejectedBeforeAnythingIsStored) {
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    const ColorTableDesign three = MarkedDesign(4);
    const size_t n = 3;
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        Edit edit;
        bool sized;
    };
    // The three axes follow the 76-byte header one after another, n bytes each: position 1 of axis
    // 2 is byte 76 + 6 + 1 = 83.
    const auto axisByte = [n](size_t axis, size_t i) { return 76 + axis * n + i; };
    ColorTableDesign big;
    // One point more than the 32 that LimitsThemselvesAreAccepted loads.
    big.axis = testing::EvenAxis(33);
    const Case cases[] = {
        {"33 points", BuildColorTable(big), nullptr, true},
        {"1 point", BuildColorTable(three), [](auto& b) { b[72] = b[73] = b[74] = 1; }, false},
        {"0 points", BuildColorTable(three), [](auto& b) { b[72] = b[73] = b[74] = 0; }, false},
        {"axis 1 count differs", BuildColorTable(three), [](auto& b) { b[73] = 2; }, false},
        {"axis 2 count differs", BuildColorTable(three), [](auto& b) { b[74] = 4; }, false},
        {"axis 0 starts above 0", BuildColorTable(three), [&](auto& b) { b[axisByte(0, 0)] = 1; }, false},
        {"axis 1 ends below 255", BuildColorTable(three), [&](auto& b) { b[axisByte(1, 2)] = 254; }, false},
        {"axis 2 repeats a position", BuildColorTable(three), [&](auto& b) { b[axisByte(2, 1)] = 0; }, false},
        {"axis 0 decreases", BuildColorTable(three), [&](auto& b) { b[axisByte(0, 1)] = 255; }, false},
        {"no channels", BuildColorTable(three), [](auto& b) { b[75] = 0; }, false},
        {"7 channels", BuildColorTable(three), [](auto& b) { b[75] = 7; }, false},
        {"one byte short", BuildColorTable(three), [](auto& b) { b.pop_back(); }, true},
        {"header only", BuildColorTable(three), [](auto& b) { b.resize(76); }, true},
        {"shorter than the header", BuildColorTable(three), [](auto& b) { b.resize(75); }, true},
        {"empty", BuildColorTable(three), [](auto& b) { b.clear(); }, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block = c.block;
        // An empty std::function tests false, so the 33-point block goes in exactly as built.
        if (c.edit) c.edit(block);
        CmHandle handle(testing::NeutralSettings(), testing::ColourMode());
        // Taken after the handle exists, so the blocks the handle owns are in both counts and
        // don't disturb the comparison.
        const int64_t live = fault::LiveBlocks();
        // Edits to the counts in bytes 72 to 75 leave the data behind them as it was. Those blocks
        // go in unsized, so that the header check has to refuse them rather than a mismatch in
        // length.
        const ResourceBlock resource = c.sized ? testing::Sized(block) : testing::Unsized(block);
        EXPECT_EQ(LoadColorTable(handle.cm, resource), SONTRA52_ERR_ARG2) << c.name;
        EXPECT_EQ(handle.Lut().table, nullptr) << c.name;
        EXPECT_EQ(handle.Lut().tableBlock, nullptr) << c.name;
        // A count still at 0 shows that the header wasn't stored either, unlike after a failed
        // grid allocation.
        EXPECT_EQ(handle.Lut().points0, 0) << c.name;
        EXPECT_EQ(fault::LiveBlocks(), live) << c.name;
    }
}

// Every block shorter than its header implies is refused without a read
// beyond it (the sanitizer build checks); the full block loads.
TEST(ColorTable, SizedBlockMustHoldEveryPart) {
    const std::vector<uint8_t> block = BuildColorTable(ColorTableDesign{});
    for (size_t size = 0; size <= block.size(); ++size) {
        // The copy holds exactly `size` bytes, so a read past the prefix leaves the vector's
        // memory instead of landing in the rest of the full block.
        const std::vector<uint8_t> prefix(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(size));
        CmHandle handle(testing::NeutralSettings(), testing::ColourMode());
        EXPECT_EQ(LoadColorTable(handle.cm, testing::Sized(prefix)),
                  size == block.size() ? SONTRA52_OK : SONTRA52_ERR_ARG2)
            << size;
    }
}

TEST(ColorTable, LimitsThemselvesAreAccepted) {
    ColorTableDesign widest;
    widest.axis = testing::EvenAxis(32);
    // 32 points and 6 channels are the largest accepted values, which makes a grid of 32 x 32 x 32
    // x 6 = 196608 bytes.
    widest.channels = 6;
    ColorTableDesign smallest;
    smallest.axis = {0, 255};
    const std::vector<uint8_t> blocks[] = {BuildColorTable(widest), BuildColorTable(smallest)};
    for (const std::vector<uint8_t>& block : blocks) {
        CmHandle handle(testing::NeutralSettings(), testing::ColourMode());
        EXPECT_EQ(LoadColorTable(handle.cm, testing::Sized(block)), SONTRA52_OK);
        // Byte 72 is the point count, so the grid starts after the header and three axes: at 76 +
        // 96 = 172 for 32 points and at 76 + 6 = 82 for 2. Equal bytes also show that these
        // settings leave the gray nodes alone.
        EXPECT_EQ(0, std::memcmp(handle.Lut().table, block.data() + 76 + 3 * block[72],
                                 handle.Lut().points0 * handle.Lut().points0 * handle.Lut().points0 *
                                     static_cast<size_t>(handle.Lut().channels)));
    }
}

TEST(ColorTable, GridBlockFailureKeepsTheHeaderOnly) {
    const std::vector<uint8_t> block = BuildColorTable(MarkedDesign(4));
    const struct {
        fault::Operation op;
        int32_t code;
    } cases[] = {{fault::Operation::Alloc, SONTRA52_ERR_ALLOC}, {fault::Operation::Lock, SONTRA52_ERR_LOCK}};
    for (const auto& c : cases) {
        CmHandle handle(testing::NeutralSettings(), testing::ColourMode());
        const int64_t live = fault::LiveBlocks();
        ::testing::internal::CaptureStderr();
        // Armed only once the handle is built, so the fault hits the load and not the setup.
        // Stderr is captured around it to keep the failure report out of the test output.
        fault::Arm(c.op, 1);
        EXPECT_EQ(LoadColorTable(handle.cm, testing::Sized(block)), c.code);
        // Disarmed before the next round creates its own handle.
        fault::Disarm();
        ::testing::internal::GetCapturedStderr();
        // The header is stored before the grid memory is requested, so the point count stays while
        // the table pointer is null. The unchanged live count means that a block whose lock failed
        // has been freed again.
        EXPECT_EQ(handle.Lut().points0, 3);
        EXPECT_EQ(handle.Lut().table, nullptr);
        EXPECT_EQ(fault::LiveBlocks(), live);
    }
}

}  // namespace
}  // namespace sontra52

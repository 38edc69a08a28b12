// The colour-matching sequence as a host drives it, through the shipped
// library and its public header.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "resource_builders.h"
#include "sontra52.h"

namespace sontra52::testing {
namespace {

// Walks the colour-matching calls in the order a host makes them. CmNew names the first block it
// wants, each CmSetResourceSized call takes a block and names the next, and after
// SONTRA52_NO_MORE_RESOURCES the finished table is read with CmGetLut, before CmDelete. Host
// supplies the blocks by id and keeps the ids asked for, so the tests can check the path taken as
// well as the table. The same store serves the full, the uncalibrated and the damaged sequence.
constexpr int32_t kTableId = 10;
constexpr int32_t kCurveSetId = 70;

PrintMode DitherMode() {
    PrintMode mode{};
    mode.halftoneMethod = 3;
    mode.sourceFormat = 1;
    mode.inkSet = 3;
    mode.xResolution = 720;
    mode.yResolution = 720;
    mode.lineWidth = 64;
    return mode;
}

// The same record serves both indexes: in block 0 it leads to the colour table, in block 900 to
// the curve set. The 300 comes back as the table's halftoneId.
IndexRecord Record(int32_t tableId) { return {tableId, 300, "M3", "PLAIN", 720, 720, "C0", 0}; }

// A host's store: the blocks by id, and the resource table with the
// calibration header that the library reads during the sequence.
struct Host {
    std::map<int32_t, std::vector<uint8_t>> blocks;
    // The third level, 53, differs from the 50 in block 990, so only channel 2 gets a curve that
    // changes it.
    std::vector<uint8_t> header = {'C', 'W', ':', 7, 50, 50, 53, 50, 254, 255};
    ResourceTableBuilder resources;
    ColorSettings settings{};
    std::vector<int32_t> asked;

    Host() {
        const std::string index = BuildIndex({Record(kTableId)});
        blocks[0].assign(index.begin(), index.end());
        ColorTableDesign design;
        design.axis = {0, 128, 255};
        design.channels = 4;
        design.densityLow = 250;
        blocks[kTableId] = BuildColorTable(design);
        blocks[980] = {7, 0, 1, 2, 3, 254, 255};
        blocks[990] = {50, 50, 50, 50};
        const std::string calibrationIndex = BuildIndex({Record(kCurveSetId)});
        blocks[900].assign(calibrationIndex.begin(), calibrationIndex.end());
        // Curve 10 (levels agree) leaves every value, curve 11 halves it.
        std::vector<uint8_t>& curves = blocks[kCurveSetId];
        // Room for 21 curves of 256 bytes. All but two stay zero, so picking a wrong curve would
        // show as zeros in the table.
        curves.assign(21 * 256, 0);
        for (size_t v = 0; v < 256; ++v) {
            curves[10 * 256 + v] = static_cast<uint8_t>(v);
            curves[11 * 256 + v] = static_cast<uint8_t>(v / 2);
        }
        resources.Add(SONTRA52_RES_CALIBRATION, header.data());
        settings.resources = resources.Table();
    }

    int32_t Run(CmInstance* cm, int32_t next) {
        while (next != SONTRA52_NO_MORE_RESOURCES) {
            // Noted before the call, so after an error the last entry is the block that was
            // refused.
            asked.push_back(next);
            const std::vector<uint8_t>& block = blocks.at(next);
            const int32_t rc = CmSetResourceSized(cm, block.data(), static_cast<uint32_t>(block.size()), &next);
            if (rc != SONTRA52_OK) return rc;
        }
        return SONTRA52_OK;
    }
};

// Byte of channel c of node (i0, i1, i2) on the 3-point grid.
uint8_t At(const CmLut* lut, int i0, int i1, int i2, int c) { return lut->table[((i0 * 3 + i1) * 3 + i2) * 4 + c]; }

TEST(ColourMatching, WholeSequenceWithCalibration) {
    Host host;
    const PrintMode mode = DitherMode();
    CmInstance* cm = nullptr;
    int32_t next = -5;
    ASSERT_EQ(CmNew(&host.settings, &mode, 0, &next, &cm), SONTRA52_OK);
    ASSERT_EQ(host.Run(cm, next), SONTRA52_OK);
    EXPECT_EQ(host.asked, (std::vector<int32_t>{0, kTableId, 980, 990, 900, kCurveSetId}));

    const CmLut* lut = CmGetLut(cm);
    EXPECT_EQ(lut->tableId, kTableId);
    EXPECT_EQ(lut->halftoneId, 300);
    EXPECT_EQ(lut->channels, 4);
    EXPECT_EQ(lut->points0, 3);
    EXPECT_EQ(lut->densityLow, 250);
    // The density curve (250 / 100) makes the 127 of black at mid gray 92;
    // the gray table reserves 255 for white.
    EXPECT_EQ(lut->grayToBlack[0], 254);
    EXPECT_EQ(lut->grayToBlack[128], 92);
    EXPECT_EQ(lut->grayToBlack[255], 0);
    // Node (1, 1, 1) is 128 on each axis; its channel 3 sits at byte ((1 * 3 + 1) * 3 + 1) * 4 + 3
    // = 55.
    EXPECT_EQ(At(lut, 1, 1, 1, 3), 92);
    // Channel 2 stood 3 above its current level: curve 11 halves it.
    EXPECT_EQ(At(lut, 2, 2, 0, 2), 127);
    EXPECT_EQ(At(lut, 2, 2, 0, 3), 0);
    EXPECT_EQ(At(lut, 0, 2, 2, 0), 255);

    // Once the sequence is complete a further block is refused, and the caller's id stays as it
    // was.
    int32_t again = 4;
    EXPECT_EQ(CmSetResource(cm, host.blocks[0].data(), &again), SONTRA52_ERR_SEQUENCE);
    EXPECT_EQ(again, 4);
    EXPECT_EQ(CmDelete(cm), SONTRA52_OK);
}

TEST(ColourMatching, WithoutCalibrationHeaderTheTableIsLast) {
    Host host;
    // The calibration blocks remain in the store; without the resource table they are just not
    // asked for, and the node that reads 127 after calibration keeps its 255.
    host.settings.resources = nullptr;
    const PrintMode mode = DitherMode();
    CmInstance* cm = nullptr;
    int32_t next = -5;
    ASSERT_EQ(CmNew(&host.settings, &mode, 0, &next, &cm), SONTRA52_OK);
    EXPECT_EQ(host.Run(cm, next), SONTRA52_OK);
    EXPECT_EQ(host.asked, (std::vector<int32_t>{0, kTableId}));
    EXPECT_EQ(At(CmGetLut(cm), 2, 2, 0, 2), 255);
    EXPECT_EQ(CmDelete(cm), SONTRA52_OK);
}

TEST(ColourMatching, BadInputYieldsItsCode) {
    Host host;
    const PrintMode mode = DitherMode();
    CmInstance* cm = nullptr;
    int32_t next = -5;
    EXPECT_EQ(CmNew(nullptr, &mode, 0, &next, &cm), SONTRA52_ERR_ARG1);
    // Even a refused call sets the id, here from -5 to 0.
    EXPECT_EQ(next, 0);
    EXPECT_EQ(cm, nullptr);

    const struct {
        const char* name;
        int32_t id;
        size_t cut;  // bytes dropped from the block's end
        int32_t code;
    } cases[] = {
        {"profile index without its end", 0, 1, SONTRA52_ERR_ARG2},
        {"colour table one byte short", kTableId, 1, SONTRA52_ERR_ARG2},
        {"row map without its end", 980, 1, SONTRA52_ERR_ARG2},
        {"curve set one byte short", kCurveSetId, 1, SONTRA52_ERR_ARG2},
    };
    for (const auto& c : cases) {
        Host broken;
        // Run passes the shortened size, so the library can see the loss: the curve set, for
        // example, comes as 5375 bytes instead of 5376.
        broken.blocks[c.id].resize(broken.blocks[c.id].size() - c.cut);
        ASSERT_EQ(CmNew(&broken.settings, &mode, 0, &next, &cm), SONTRA52_OK);
        EXPECT_EQ(broken.Run(cm, next), c.code) << c.name;
        EXPECT_EQ(broken.asked.back(), c.id) << c.name;
        EXPECT_EQ(CmDelete(cm), SONTRA52_OK);
    }
}

}  // namespace
}  // namespace sontra52::testing

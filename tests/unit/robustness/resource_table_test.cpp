// A host's ResourceTable that is empty in unusual ways (a negative count,
// entries whose block address is null) must read as if the entries were not
// there: neutral gamma, computed curves, no calibration, and the same colour
// table as a job without any table.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cm/cm_instance.h"
#include "mem/resource_block.h"
#include "resource_builders.h"

namespace sontra52 {
namespace {

using testing::ResourceTableBuilder;

constexpr int32_t kTableId = 10;

struct ColourJob {
    PrintMode mode{};
    std::string index = testing::BuildIndex({{kTableId, 300, "M3", "PLAIN", 720, 720, "C0", 0}});
    std::vector<uint8_t> table;

    ColourJob() {
        mode.halftoneMethod = 3;
        mode.sourceFormat = 1;
        mode.inkSet = 4;
        mode.xResolution = mode.yResolution = 720;
        testing::ColorTableDesign design;
        design.channels = 6;
        design.axis = testing::EvenAxis(5);
        design.densityLow = 250;
        table = testing::BuildColorTable(design);
    }

    // Runs the sequence; returns the grid bytes, or nothing when a call
    // failed or the sequence asked for more than the colour table.
    std::vector<uint8_t> Run(const ResourceTable* resources) const {
        ColorSettings settings{};
        settings.brightness = 10;  // so the curves take part
        settings.resources = resources;
        CmInstance* cm = nullptr;
        int32_t next = 0;
        std::vector<uint8_t> grid;
        if (sontra52::CmNew(&settings, &mode, 0, &next, &cm) == SONTRA52_OK &&
            sontra52::CmSetResource(cm, {reinterpret_cast<const uint8_t*>(index.data()), kUnknownSize}, &next) ==
                SONTRA52_OK &&
            sontra52::CmSetResource(cm, {table.data(), kUnknownSize}, &next) == SONTRA52_OK &&
            next == SONTRA52_NO_MORE_RESOURCES) {
            const CmLut* lut = sontra52::CmGetLut(cm);
            grid.assign(lut->table, lut->table + 5 * 5 * 5 * 6);
        }
        sontra52::CmDelete(cm);
        return grid;
    }
};

TEST(ResourceTable, NegativeCountsAndNullBlocksReadAsAbsent) {
    const ColourJob job;
    const std::vector<uint8_t> plain = job.Run(nullptr);
    ASSERT_FALSE(plain.empty());

    ResourceTableBuilder nullBlocks;
    nullBlocks.Add(SONTRA52_RES_GAMMA, nullptr)
        .Add(SONTRA52_RES_CURVE_TABLE, nullptr)
        .Add(SONTRA52_RES_CHANNEL_TABLE, nullptr)
        .Add(SONTRA52_RES_CALIBRATION, nullptr);
    EXPECT_EQ(job.Run(nullBlocks.Table()), plain);

    // A count below zero hides entries that would otherwise be used: a gamma
    // out of range (514) and a calibration header.
    const int32_t badGamma = 999;
    const std::vector<uint8_t> header = {'C', 'W', ':', 1, 50, 50, 50, 50, 50, 50, 254, 255};
    ResourceTableBuilder hidden;
    hidden.Add(SONTRA52_RES_GAMMA, &badGamma).Add(SONTRA52_RES_CALIBRATION, header.data());
    const ResourceTable* table = hidden.Table();
    ASSERT_TRUE(job.Run(table).empty());  // the entries do count with count 2
    std::vector<unsigned char> negative(offsetof(ResourceTable, entries) + 2 * sizeof(ResourceEntry));
    std::memcpy(negative.data(), table, negative.size());
    const int32_t count = -2;
    std::memcpy(negative.data(), &count, sizeof count);
    EXPECT_EQ(job.Run(reinterpret_cast<const ResourceTable*>(negative.data())), plain);
}

}  // namespace
}  // namespace sontra52

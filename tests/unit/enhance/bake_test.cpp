/*
 * Tests BakeEnhancements, which replaces the colour table of a colour-matching instance with a new
 * one that has the instance's enhancement settings worked in. A test fills a small grid by hand
 * through BakeFixture, changes the settings or trims, bakes, and reads nodes or the whole table
 * back. Where ownership matters, it notes the old table's address and the count of live blocks
 * after the grid is filled and before the bake, so that only the bake's own work shows. The
 * failure tests arm faults in the memory seam, whose state lies outside the fixture, and so disarm
 * it again before they go on.
 */
#include "cm/bake.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "enhance_holder.h"
#include "mem/fault_seam.h"
#include "resource_builders.h"

namespace sontra52 {
namespace {

using testing::EnhanceHolder;
using testing::EvenAxis;
using NodeFunction = std::function<void(int r, int g, int b, uint8_t* out)>;

// A colour-matching instance whose CmLut is filled by hand, as the loader
// would leave it just before baking.
class BakeFixture {
public:
    // Checks with EXPECT because the ASSERT macros return from the enclosing function and cannot
    // be used in a constructor.
    BakeFixture() {
        const ColorSettings settings{};
        PrintMode mode{};
        mode.halftoneMethod = 3;
        int32_t next;
        EXPECT_EQ(sontra52::CmNew(&settings, &mode, 0, &next, &cm_), 0);
        // Four-byte pixels with the three colour channels at bytes 1 to 3; no offset names byte 0.
        cm_->pixelStride = 4;
        cm_->channelOffset[0] = 1;
        cm_->channelOffset[1] = 2;
        cm_->channelOffset[2] = 3;
    }
    ~BakeFixture() { sontra52::CmDelete(cm_); }
    BakeFixture(const BakeFixture&) = delete;
    BakeFixture& operator=(const BakeFixture&) = delete;

    // Sets the three axes and fills the table by calling node once for each grid point with the
    // axis levels, not their indices. Node must write exactly channels bytes at out. Call it once
    // per fixture, since nothing here releases the block of an earlier call. A failed ASSERT
    // leaves only this function, not the calling test.
    void SetGrid(const std::array<std::vector<uint8_t>, 3>& axes, int32_t channels, const NodeFunction& node) {
        CmLut& lut = *cm_->lut;
        lut.points0 = static_cast<int32_t>(axes[0].size());
        lut.points1 = static_cast<int32_t>(axes[1].size());
        lut.points2 = static_cast<int32_t>(axes[2].size());
        lut.channels = channels;
        std::memcpy(lut.axis0, axes[0].data(), axes[0].size());
        std::memcpy(lut.axis1, axes[1].data(), axes[1].size());
        std::memcpy(lut.axis2, axes[2].data(), axes[2].size());
        const uint32_t size =
            static_cast<uint32_t>(axes[0].size() * axes[1].size() * axes[2].size()) * static_cast<uint32_t>(channels);
        void* address;
        ASSERT_EQ(ObtainBlock(size, false, &lut.tableBlock, &address), 0);
        lut.table = static_cast<uint8_t*>(address);
        // Axis 0 varies slowest and axis 2 fastest, the order in which Node computes its offsets;
        // the two must stay in step.
        uint8_t* out = lut.table;
        for (uint8_t a0 : axes[0]) {
            for (uint8_t a1 : axes[1]) {
                for (uint8_t a2 : axes[2]) {
                    node(a0, a1, a2, out);
                    out += channels;
                }
            }
        }
    }

    // Three channels holding the node's own input: with evenly spaced axes the
    // conversion through it is exact, so a baked node shows the enhanced input.
    void SetIdentityGrid(int32_t points) {
        const std::vector<uint8_t> axis = EvenAxis(points);
        SetGrid({axis, axis, axis}, 3, [](int r, int g, int b, uint8_t* out) {
            out[0] = static_cast<uint8_t>(r);
            out[1] = static_cast<uint8_t>(g);
            out[2] = static_cast<uint8_t>(b);
        });
    }

    std::vector<uint8_t> Table() const {
        const CmLut& lut = *cm_->lut;
        return {lut.table, lut.table + TableSize()};
    }
    // Computed from the current lut fields, so Table reads past the block if a test has enlarged
    // points or channels after the grid was filled.
    size_t TableSize() const {
        const CmLut& lut = *cm_->lut;
        return static_cast<size_t>(lut.points0 * lut.points1 * lut.points2 * lut.channels);
    }
    // Takes grid indices, not levels, and reads three bytes, so it suits tables of at least three
    // channels. On a grid of 4 points per axis with 3 channels, Node(0, 1, 2) starts at byte ((0 *
    // 4 + 1) * 4 + 2) * 3 = 18.
    std::array<int32_t, 3> Node(int32_t i0, int32_t i1, int32_t i2) const {
        const CmLut& lut = *cm_->lut;
        const uint8_t* p = lut.table + ((i0 * lut.points1 + i1) * lut.points2 + i2) * lut.channels;
        return {p[0], p[1], p[2]};
    }

    CmInstance* cm() { return cm_; }
    ColorSettings& settings() { return cm_->settings; }

private:
    CmInstance* cm_ = nullptr;
};

TEST(Bake, NeutralSettingsReproduceTheTable) {
    struct Case {
        const char* name;
        int32_t colorMode, colorAdjust;
    };
    // Colour mode 2 adds the balance, which with zero percentages moves nothing.
    const Case cases[] = {{"plain", 0, 0}, {"balanced, zero percentages", 2, 0}, {"no adjustment", 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BakeFixture fixture;
        // Axes of 3, 5 and 7 points, two of them unevenly spaced, so that a mix-up of axes or a
        // wrong interpolation between levels would alter the table. The six channels make it 3 * 5
        // * 7 * 6 = 630 bytes.
        fixture.SetGrid({std::vector<uint8_t>{0, 60, 255}, std::vector<uint8_t>{0, 30, 100, 180, 255}, EvenAxis(7)}, 6,
                        [](int r, int g, int b, uint8_t* out) { testing::SimpleInks(6, r, g, b, out); });
        fixture.settings().colorMode = c.colorMode;
        fixture.settings().colorAdjust = c.colorAdjust;
        const std::vector<uint8_t> before = fixture.Table();
        const uint8_t* oldTable = fixture.cm()->lut->table;
        const int64_t live = fault::LiveBlocks();

        ASSERT_EQ(BakeEnhancements(fixture.cm()), 0);
        // The contents are the same by design, so only the address shows that a bake took place.
        // The old table is still held while the new one is obtained, so the two addresses must
        // differ.
        EXPECT_NE(fixture.cm()->lut->table, oldTable);
        EXPECT_EQ(fixture.cm()->lut->tableBlock, fixture.cm()->lut->table);
        EXPECT_EQ(fixture.Table(), before);
        EXPECT_EQ(fault::LiveBlocks(), live);  // new table in, old table and curves out
    }
}

// Contrast -50 moves 0 to 64 and 255 to 191, so only the two exempt corners
// can keep their levels; every other node carries its curved input.
TEST(Bake, CurvesReachEveryNodeButTheDarkestAndLightest) {
    BakeFixture fixture;
    fixture.SetIdentityGrid(16);
    fixture.settings().contrast = -50;
    // Sets the red curve apart from the other two, so a curve applied to the wrong channel shows.
    fixture.settings().redOffset = 10;
    // Builds the curves a second time from the same settings, so the expected levels do not come
    // from the baked table.
    EnhanceHolder curves;
    ASSERT_EQ(curves.BuildFrom(fixture.settings()), 0);
    const auto& curve = curves.instance->curves;

    ASSERT_EQ(BakeEnhancements(fixture.cm()), 0);
    const CmLut& lut = *fixture.cm()->lut;
    for (int32_t i0 = 0; i0 < 16; ++i0) {
        for (int32_t i1 = 0; i1 < 16; ++i1) {
            for (int32_t i2 = 0; i2 < 16; ++i2) {
                std::array<int32_t, 3> expected = {curve[0][lut.axis0[i0]], curve[1][lut.axis1[i1]],
                                                   curve[2][lut.axis2[i2]]};
                const bool darkest = i0 == 0 && i1 == 0 && i2 == 0;
                const bool lightest = i0 == 15 && i1 == 15 && i2 == 15;
                if (darkest) expected = {0, 0, 0};
                if (lightest) expected = {255, 255, 255};
                ASSERT_EQ(fixture.Node(i0, i1, i2), expected) << i0 << "," << i1 << "," << i2;
            }
        }
    }
}

// The expected nodes are 85 and 170 times (100 + saturation) / 100, cut to whole numbers. In the
// first case 45 + 10 = 55 is held at 50, giving 127 and 255; without the boost, 45 gives 123 and
// 246. The two ends differ: a sum above 50 is limited, but -50 - 5 = -55 is refused with 513,
// while -50 itself is accepted.
TEST(Bake, SaturationBoostOnlyInTheBalancedColourMode) {
    struct Case {
        const char* name;
        int32_t colorMode, colorAdjust, saturation, boost;
        int32_t expected;
        std::array<int32_t, 3> node;  // (0, 85, 170) after baking
    };
    const Case cases[] = {
        {"boost limited to 50", 2, 0, 45, 10, 0, {0, 127, 255}},
        {"no boost with colour adjust 1", 2, 1, 45, 10, 0, {0, 123, 246}},
        {"no boost in colour mode 0", 0, 0, 45, 10, 0, {0, 123, 246}},
        {"negative boost", 2, 0, 10, -30, 0, {0, 68, 136}},
        {"boosted below -50", 2, 0, -50, -5, 513, {0, 85, 170}},
        {"unboosted -50", 1, 0, -50, -5, 0, {0, 42, 85}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BakeFixture fixture;
        fixture.SetIdentityGrid(4);
        fixture.settings().colorMode = c.colorMode;
        fixture.settings().colorAdjust = c.colorAdjust;
        fixture.settings().saturation = c.saturation;
        fixture.cm()->saturationBoost = static_cast<int16_t>(c.boost);
        const std::vector<uint8_t> before = fixture.Table();
        const uint8_t* oldTable = fixture.cm()->lut->table;
        const int64_t live = fault::LiveBlocks();

        EXPECT_EQ(BakeEnhancements(fixture.cm()), c.expected);
        EXPECT_EQ(fixture.Node(0, 1, 2), c.node);
        EXPECT_EQ(fixture.settings().saturation, c.saturation);  // only the working copy is boosted
        // A refused bake must leave the instance usable, with the same table at the same address.
        if (c.expected != 0) {
            EXPECT_EQ(fixture.cm()->lut->table, oldTable);
            EXPECT_EQ(fixture.Table(), before);
        }
        EXPECT_EQ(fault::LiveBlocks(), live);
    }
}

// Taken back to inks as 255 minus the level, the first case gives (153, 102, 51): only the largest
// ink, 204, has moved. The second gives (143, 71, 51): the two larger inks have moved and the
// smallest stays. With colour adjust 1 the same trims must change nothing.
TEST(Bake, ColourBalanceWorksInInkTermsInItsOwnModeOnly) {
    struct Case {
        const char* name;
        int32_t colorAdjust;
        std::array<int16_t, 3> dominantTrim, pairTrim, pairShift;
        std::array<int32_t, 3> node;  // input (51, 153, 204): inks (204, 102, 51)
    };
    const Case cases[] = {
        {"dominant trim", 0, {50, 0, 0}, {0, 0, 0}, {0, 0, 0}, {102, 153, 204}},
        {"all three in order", 0, {50, 0, 0}, {0, 0, 20}, {0, 0, -50}, {112, 184, 204}},
        {"off with colour adjust 1", 1, {50, 0, 0}, {0, 0, 20}, {0, 0, -50}, {51, 153, 204}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BakeFixture fixture;
        fixture.SetIdentityGrid(16);
        fixture.settings().colorMode = 2;
        fixture.settings().colorAdjust = c.colorAdjust;
        for (int32_t k = 0; k < 3; ++k) {
            fixture.cm()->dominantTrim[k] = c.dominantTrim[k];
            fixture.cm()->pairTrim[k] = c.pairTrim[k];
            fixture.cm()->pairShift[k] = c.pairShift[k];
        }
        ASSERT_EQ(BakeEnhancements(fixture.cm()), 0);
        // The 16-point axis has steps of 17, so indices 3, 9 and 12 are levels 51, 153 and 204.
        EXPECT_EQ(fixture.Node(3, 9, 12), c.node);
        // Equal inks have no strict extreme, so grays (corners included) stay.
        EXPECT_EQ(fixture.Node(0, 0, 0), (std::array<int32_t, 3>{0, 0, 0}));
        EXPECT_EQ(fixture.Node(5, 5, 5), (std::array<int32_t, 3>{85, 85, 85}));
        EXPECT_EQ(fixture.Node(15, 15, 15), (std::array<int32_t, 3>{255, 255, 255}));
    }
}

// Every allocation and every lock the bake makes (its table, then the
// enhancement record) is failed in turn.
TEST(Bake, AllocationFailuresKeepTheUnbakedTableAndLeakNothing) {
    struct Case {
        fault::Operation op;
        int32_t expected;
    };
    for (const Case c : {Case{fault::Operation::Alloc, 257}, Case{fault::Operation::Lock, 258}}) {
        uint32_t calls;
        {
            BakeFixture fixture;
            fixture.SetIdentityGrid(5);
            fixture.settings().brightness = 20;
            // Comes after the grid is filled, so that the fixture's own table is not among the
            // calls counted for the bake.
            fault::Disarm();
            ASSERT_EQ(BakeEnhancements(fixture.cm()), 0);
            calls = fault::Calls(c.op);
        }
        // Guards the loop below: with a count of 0 it would run no case and the test would pass
        // without checking anything.
        ASSERT_EQ(calls, 2u);
        for (uint32_t k = 1; k <= calls; ++k) {
            SCOPED_TRACE(k);
            BakeFixture fixture;
            fixture.SetIdentityGrid(5);
            // A setting that changes levels is needed here, because a neutral bake reproduces the
            // table and a half-done write into the old one would go unseen.
            fixture.settings().brightness = 20;
            const std::vector<uint8_t> before = fixture.Table();
            const uint8_t* oldTable = fixture.cm()->lut->table;
            const int64_t live = fault::LiveBlocks();

            fault::Arm(c.op, k);
            EXPECT_EQ(BakeEnhancements(fixture.cm()), c.expected);
            fault::Disarm();
            EXPECT_EQ(fixture.cm()->lut->table, oldTable);
            EXPECT_EQ(fixture.Table(), before);
            // With k = 2 the new table has already been obtained when the enhancement record
            // fails, so the bake must release it on the way out.
            EXPECT_EQ(fault::LiveBlocks(), live);
        }
    }
}

// The second unlock and free of a bake are the old table's (the first are the
// enhancement record's, whose failure would leave a block no test can reach).
TEST(Bake, ReleaseFailuresOfTheOldTableAreIgnored) {
    for (fault::Operation op : {fault::Operation::Unlock, fault::Operation::Free}) {
        BakeFixture fixture;
        fixture.SetIdentityGrid(3);
        // Kept here because the lut drops this handle once the bake succeeds, and the failed free
        // below needs it for the clean-up.
        const Block oldBlock = fixture.cm()->lut->tableBlock;
        const int64_t live = fault::LiveBlocks();
        fault::Arm(op, 2);
        EXPECT_EQ(BakeEnhancements(fixture.cm()), 0);
        fault::Disarm();
        EXPECT_NE(fixture.cm()->lut->tableBlock, oldBlock);
        if (op == fault::Operation::Free) {
            EXPECT_EQ(fault::LiveBlocks(), live + 1);  // the failed free kept it
            ReleaseBlock(oldBlock);
        }
        // For the failed unlock this shows that the old block is freed all the same.
        EXPECT_EQ(fault::LiveBlocks(), live);
    }
}

// Only the fields are changed, not the table, which stays at 4 * 4 * 4 * 3 = 192 bytes. The bake
// must therefore refuse the grid before it reads any node: 33 points on axis 2 would call for 4 *
// 4 * 33 * 3 = 1584 bytes. For the same reason the test compares the table's address and not its
// contents.
TEST(Bake, RejectsAGridBeyondTheRowLimits) {
    struct Case {
        const char* name;
        int32_t points2, channels;
    };
    const Case cases[] = {{"33 points", 33, 3}, {"one point", 1, 3}, {"7 channels", 4, 7}, {"no channels", 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BakeFixture fixture;
        fixture.SetIdentityGrid(4);
        const uint8_t* oldTable = fixture.cm()->lut->table;
        fixture.cm()->lut->points2 = c.points2;
        fixture.cm()->lut->channels = c.channels;
        EXPECT_EQ(BakeEnhancements(fixture.cm()), SONTRA52_ERR_ARG2);
        EXPECT_EQ(fixture.cm()->lut->table, oldTable);
    }
}

}  // namespace
}  // namespace sontra52

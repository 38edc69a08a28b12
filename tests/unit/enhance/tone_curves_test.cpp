/*
 * Covers how color settings and an optional resource table become an instance with three curves of
 * 256 levels, and how that instance is released. Entry 1 of the table carries a gamma, with 150 as
 * neutral; entry 256 carries finished curves that replace the calculation and its checks. Besides
 * curve values the tests pin the return codes, the order of validation and the balance of live
 * memory blocks, using injected failures to reach the error paths.
 */
#include "enhance/tone_curves.h"

#include <gtest/gtest.h>

#include <vector>

#include "enhance_holder.h"
#include "mem/fault_seam.h"
#include "resource_builders.h"

namespace sontra52 {
namespace {

using testing::Adjustments;
using testing::EnhanceHolder;
using testing::ResourceTableBuilder;

// A fatal assertion returns from this helper only, so the calling test carries on after a
// mismatch.
void ExpectIdentity(const EnhanceInstance* instance) {
    for (int32_t c = 0; c < 3; ++c) {
        for (int32_t i = 0; i < kCurveLevels; ++i) ASSERT_EQ(instance->curves[c][i], i) << c << ":" << i;
    }
}

TEST(ToneCurves, NeutralSettingsGiveIdentityCurvesWhateverSaysGamma150) {
    const int32_t zero = 0, neutral = 150;
    ResourceTableBuilder empty, storedZero, storedNeutral, otherIds;
    empty.Table();
    storedZero.Add(1, &zero);
    storedNeutral.Add(1, &neutral);
    otherIds.Add(2, &zero).Add(512, &zero);
    // Five ways to end up with neutral gamma: no table, an empty one, a stored 0, a stored 150,
    // and a table without entry 1.
    const ResourceTable* tables[] = {nullptr, empty.Table(), storedZero.Table(), storedNeutral.Table(),
                                     otherIds.Table()};
    for (const ResourceTable* table : tables) {
        ColorSettings settings{};
        settings.resources = table;
        EnhanceHolder holder;
        ASSERT_EQ(holder.BuildFrom(settings), 0);
        ExpectIdentity(holder.instance);
    }
}

TEST(ToneCurves, WorkedCurveValues) {
    struct Point {
        int32_t index;
        int32_t value;
    };
    struct Case {
        const char* name;
        Adjustments settings;
        // Goes into entry 1 by address, so the cases must outlive the table built from them.
        int32_t gamma;
        std::vector<Point> points;  // on all three curves
    };
    // Contrast -50 squeezes the range to 64..191. Gamma moves the middle and keeps both ends: 128
    // drops to 93 at 220, while 100 rises to 136 at gamma 100.
    const Case cases[] = {
        {"brightness 10",
         {.brightness = 10},
         150,
         {{0, 0}, {32, 34}, {64, 70}, {128, 141}, {192, 212}, {253, 254}, {254, 255}, {255, 255}}},
        {"contrast -50", {.contrast = -50}, 150, {{0, 64}, {128, 127}, {255, 191}}},
        {"gamma 220", {}, 220, {{0, 0}, {64, 44}, {128, 93}, {255, 255}}},
        {"gamma 100 lifts the mid-tones", {}, 100, {{0, 0}, {100, 136}, {255, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResourceTableBuilder table;
        table.Add(1, &c.gamma);
        EnhanceHolder holder;
        ASSERT_EQ(holder.Build(c.settings, table.Table()), 0);
        for (const Point& p : c.points) {
            for (int32_t curve = 0; curve < 3; ++curve) {
                EXPECT_EQ(holder.instance->curves[curve][p.index], p.value) << "curve " << curve << " at " << p.index;
            }
        }
    }
}

TEST(ToneCurves, ChannelOffsetMovesOnlyItsOwnCurve) {
    // Ordered as the curves are, red, green, blue, so the case index is also the index of the
    // curve expected to move.
    const Adjustments cases[] = {{.redOffset = 10}, {.greenOffset = 10}, {.blueOffset = 10}};
    for (int32_t shifted = 0; shifted < 3; ++shifted) {
        EnhanceHolder holder;
        ASSERT_EQ(holder.Build(cases[shifted]), 0);
        for (int32_t c = 0; c < 3; ++c) {
            // Stops at 244, where i + 10 is 254, short of the upper limit. The last entry is
            // checked apart: 255 + 10 is held to 255.
            for (int32_t i = 0; i <= 244; ++i) {
                ASSERT_EQ(holder.instance->curves[c][i], c == shifted ? i + 10 : i) << c << ":" << i;
            }
        }
        EXPECT_EQ(holder.instance->curves[shifted][255], 255);
    }
}

// Brightness can push an entry's value past a contrast joint its index lies
// before, where the cubic products leave 32 bits (UBSan watches this sweep).
TEST(ToneCurves, EveryBrightnessAndContrastPairStaysInRange) {
    for (int32_t h = -50; h <= 50; ++h) {
        for (int32_t w = -50; w <= 50; ++w) {
            EnhanceHolder holder;
            // The opposite offsets push the red curve up and the blue one down while green has
            // none, so one build tries both limits and the plain curve.
            ASSERT_EQ(holder.Build({.brightness = h, .contrast = w, .redOffset = 50, .blueOffset = -50}), 0);
            for (const auto& curve : holder.instance->curves) {
                for (int32_t entry : curve) ASSERT_TRUE(entry >= 0 && entry <= 255) << h << "/" << w;
            }
        }
    }
}

TEST(ToneCurves, ExtremeBrightnessAndContrastTogether) {
    struct Case {
        int32_t brightness, contrast;
        int32_t at[5];  // entries 0, 64, 128, 192, 255
    };
    // The ends follow the contrast whichever way the brightness goes: 64 and 191 at -50, 0 and 255
    // at 50. The middle entries show the two working together.
    const Case cases[] = {
        {50, 50, {0, 154, 254, 254, 255}},
        {-50, -50, {64, 65, 82, 127, 191}},
        {50, -50, {64, 128, 173, 189, 191}},
        {-50, 50, {0, 0, 0, 104, 255}},
    };
    const int32_t indices[5] = {0, 64, 128, 192, 255};
    for (const Case& c : cases) {
        EnhanceHolder holder;
        ASSERT_EQ(holder.Build({.brightness = c.brightness, .contrast = c.contrast}), 0);
        for (int32_t k = 0; k < 5; ++k) {
            EXPECT_EQ(holder.instance->curves[0][indices[k]], c.at[k])
                << c.brightness << "/" << c.contrast << " at " << indices[k];
        }
    }
}

TEST(ToneCurves, ValidationOrderAndCodes) {
    struct Case {
        const char* name;
        Adjustments settings;
        int32_t gamma;  // stored in entry 1; 0 means neutral
        // Adds entry 256, whose presence alone turns the checks off.
        bool curveTable;
        int32_t expected;
    };
    // The adjustments accept -50..50 and gamma 100..300, both ends included. Bad settings give 513
    // and a bad gamma 514; with both wrong 513 is returned, so the settings are judged first.
    const Case cases[] = {
        {"brightness 51", {.brightness = 51}, 0, false, 513},
        {"contrast -51", {.contrast = -51}, 0, false, 513},
        {"saturation 51", {.saturation = 51}, 0, false, 513},
        {"red offset -51", {.redOffset = -51}, 0, false, 513},
        {"green offset 51", {.greenOffset = 51}, 0, false, 513},
        {"blue offset -51", {.blueOffset = -51}, 0, false, 513},
        {"limits accepted", {.brightness = -50, .contrast = 50, .saturation = -50, .blueOffset = 50}, 300, false, 0},
        {"curve mode 1", {.curveMode = 1}, 0, false, 513},
        {"gamma 99", {}, 99, false, 514},
        {"gamma 301", {}, 301, false, 514},
        {"gamma -150", {}, -150, false, 514},
        {"gamma 100", {}, 100, false, 0},
        {"513 wins over 514", {.greenOffset = 51}, 301, false, 513},
        {"curve mode 1 with table", {.curveMode = 1}, 0, true, 0},
        {"nothing checked with table", {.curveMode = 7, .brightness = 99, .saturation = -80}, 301, true, 0},
    };
    // The contents do not matter here, as the test looks at return codes and not at curves.
    uint8_t curveBytes[768] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResourceTableBuilder table;
        table.Add(1, &c.gamma);
        if (c.curveTable) table.Add(256, curveBytes);
        const ColorSettings settings = testing::Settings(c.settings, table.Table());

        const int64_t live = fault::LiveBlocks();
        // A non-null address that is never dereferenced. It tells an output left alone on failure
        // from one that was set to null.
        EnhanceInstance* sentinel = reinterpret_cast<EnhanceInstance*>(&curveBytes);
        EnhanceInstance* out = sentinel;
        const int32_t rc = EnhanceNew(&settings, &out);
        EXPECT_EQ(rc, c.expected);
        if (rc == 0) {
            EXPECT_EQ(EnhanceDelete(out), 0);
        } else {
            EXPECT_EQ(out, sentinel);
        }
        // Compared after the delete, so a success and a refusal must both come back to the
        // starting count.
        EXPECT_EQ(fault::LiveBlocks(), live);
    }
}

TEST(ToneCurves, CurveTableIsTakenByteForByte) {
    uint8_t bytes[768];
    // A pattern that no brightness or gamma would produce, so a curve that was calculated instead
    // of copied shows up at once.
    for (int32_t k = 0; k < 768; ++k) bytes[k] = static_cast<uint8_t>((k * 97 + (k % 3) * 200) & 0xFF);
    ResourceTableBuilder table;
    const int32_t gamma = 220;
    table.Add(1, &gamma).Add(256, bytes).Add(256, &gamma);  // the first entry 256 wins
    EnhanceHolder holder;
    // Brightness, red offset and the stored gamma must leave no trace in the curves, while the
    // saturation is still taken over, as the next check shows.
    ASSERT_EQ(holder.Build({.brightness = 30, .saturation = -7, .redOffset = 5}, table.Table()), 0);
    EXPECT_EQ(holder.instance->saturation, -7);
    for (int32_t c = 0; c < 3; ++c) {
        // The curves lie one after another: entry 5 of curve 2 is byte 2 * 256 + 5 = 517.
        for (int32_t i = 0; i < kCurveLevels; ++i) ASSERT_EQ(holder.instance->curves[c][i], bytes[c * 256 + i]);
    }
}

TEST(ToneCurves, AllocationFailuresLeaveNothing) {
    struct Case {
        fault::Operation op;
        int32_t expected;
    };
    // When the lock fails the block has already been allocated, so the build must free it again
    // for the live count to match.
    for (const Case c : {Case{fault::Operation::Alloc, 257}, Case{fault::Operation::Lock, 258}}) {
        const int64_t live = fault::LiveBlocks();
        EnhanceInstance* out = nullptr;
        ColorSettings settings{};
        fault::Arm(c.op, 1);
        EXPECT_EQ(EnhanceNew(&settings, &out), c.expected);
        // Disarmed before the checks, so the injected failure cannot reach a later call.
        fault::Disarm();
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(fault::LiveBlocks(), live);
    }
}

TEST(ToneCurves, DeleteReportsUnlockAndFreeFailures) {
    struct Case {
        fault::Operation op;
        int32_t expected;
    };
    for (const Case c : {Case{fault::Operation::Unlock, 259}, Case{fault::Operation::Free, 260}}) {
        const int64_t live = fault::LiveBlocks();
        EnhanceInstance* instance = nullptr;
        ColorSettings settings{};
        ASSERT_EQ(EnhanceNew(&settings, &instance), 0);
        // Armed after the build, so that the failure hits the release and not the creation.
        fault::Arm(c.op, 1);
        EXPECT_EQ(EnhanceDelete(instance), c.expected);
        fault::Disarm();
        // The failed release kept the block, so a second one can still free it.
        EXPECT_EQ(fault::LiveBlocks(), live + 1);
        EXPECT_EQ(EnhanceDelete(instance), 0);
        EXPECT_EQ(fault::LiveBlocks(), live);
    }
    EXPECT_EQ(EnhanceDelete(nullptr), 0);
}

}  // namespace
}  // namespace sontra52

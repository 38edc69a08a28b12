/*
 * Tests the life of a colour-matching instance: creation by CmNew, the block sequence driven
 * through CmSetResource, and release by CmDelete. CmNew derives the match mode and asks for block
 * 0, the profile index; each accepted block then names the next one until -1 ends the sequence.
 * Any failure also ends it, after which further blocks are refused and the caller's next id is
 * left alone. The fault seam counts live blocks and makes chosen allocations or locks fail, to
 * show that nothing leaks on any path.
 */
#include "cm/cm_instance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cm/convert_grid.h"
#include "mem/fault_seam.h"
#include "sequence_fixture.h"

namespace sontra52 {
namespace {

using testing::CmHandle;
using testing::Job;

// The expected values depend on the order of the rules. Method 0 first becomes method 3 with
// colour mode 2, and only then is colour adjust applied: {0, 0, 4, 1} gets colour mode 2 from the
// method, loses it again to adjust 4 and ends with match mode 0. A monochrome source gives match
// mode 0 but leaves the kept colour mode as it was.
TEST(CmNew, MatchModeRules) {
    const struct {
        int32_t method, colorMode, colorAdjust, sourceFormat;
        int16_t matchMode;
        int32_t keptColorMode, keptMethod;
    } cases[] = {
        {0, 0, 0, 1, 4, 2, 3},  // method 0 is method 3 with colour mode 2
        {0, 5, 0, 1, 4, 2, 3}, {3, 1, 0, 1, 1, 1, 3},
        {3, 2, 0, 1, 4, 2, 3}, {3, 2, 4, 1, 0, 0, 3},  // colour adjust 4 clears colour mode 2
        {0, 0, 4, 1, 0, 0, 3}, {3, 0, 1, 0, 4, 0, 3},  // colour adjust 1 beats a monochrome source
        {3, 2, 0, 0, 0, 2, 3},                         // monochrome source
        {3, 3, 2, 1, 3, 3, 3}, {1, 3, 0, 0, 0, 3, 1},
    };
    for (const auto& c : cases) {
        ColorSettings settings = testing::NeutralSettings();
        settings.colorMode = c.colorMode;
        settings.colorAdjust = c.colorAdjust;
        PrintMode mode = testing::ColourMode();
        mode.halftoneMethod = c.method;
        mode.sourceFormat = c.sourceFormat;
        // CmNew works on its own copies; the changes to colour mode and method must not show up in
        // the host's records.
        const ColorSettings hostSettings = settings;
        const PrintMode hostMode = mode;
        CmHandle handle(settings, mode);
        ASSERT_EQ(handle.created, SONTRA52_OK);
        EXPECT_EQ(handle.next, 0);
        EXPECT_EQ(handle.cm->matchMode, c.matchMode) << c.method << c.colorMode << c.colorAdjust << c.sourceFormat;
        EXPECT_EQ(handle.cm->settings.colorMode, c.keptColorMode);
        EXPECT_EQ(handle.cm->printMode.halftoneMethod, c.keptMethod);
        EXPECT_EQ(std::memcmp(&settings, &hostSettings, sizeof settings), 0);
        EXPECT_EQ(std::memcmp(&mode, &hostMode, sizeof mode), 0);
    }
}

TEST(CmNew, FreshLutIsZeroButItsOwnBlock) {
    CmHandle handle(testing::NeutralSettings(), testing::ColourMode());
    const CmLut* lut = sontra52::CmGetLut(handle.cm);
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->selfBlock, static_cast<const void*>(lut));
    // The block's own address differs from run to run, so it is copied into the otherwise zero
    // expectation before the bytes are compared.
    CmLut expected{};
    expected.selfBlock = lut->selfBlock;
    EXPECT_EQ(std::memcmp(lut, &expected, sizeof expected), 0);
}

TEST(CmNew, MissingRecordsAndMemoryFailuresLeaveNothing) {
    const ColorSettings settings = testing::NeutralSettings();
    const PrintMode mode = testing::ColourMode();
    const struct {
        const char* name;
        bool settings, mode;
        fault::Operation op;
        // Which call of that kind fails, counted from 1: the instance comes first, the lookup
        // table second. The argument cases need no forced failure and use 0.
        uint32_t k;
        int32_t code;
    } cases[] = {
        {"no settings", false, true, fault::Operation::Alloc, 0, SONTRA52_ERR_ARG1},
        {"no print mode", true, false, fault::Operation::Alloc, 0, SONTRA52_ERR_ARG1},
        {"instance block", true, true, fault::Operation::Alloc, 1, SONTRA52_ERR_ALLOC},
        {"lut block", true, true, fault::Operation::Alloc, 2, SONTRA52_ERR_ALLOC},
        {"instance lock", true, true, fault::Operation::Lock, 1, SONTRA52_ERR_LOCK},
        {"lut lock", true, true, fault::Operation::Lock, 2, SONTRA52_ERR_LOCK},
    };
    for (const auto& c : cases) {
        const int64_t live = fault::LiveBlocks();
        int32_t next = 99;
        // A marker address that is only compared, never followed. It shows that a failing CmNew
        // leaves the caller's pointer unwritten, whereas next is always set to 0.
        auto* sentinel = reinterpret_cast<CmInstance*>(uintptr_t{0x10});
        CmInstance* instance = sentinel;
        ::testing::internal::CaptureStderr();
        // Armed directly before the call and disarmed directly after it, so that only CmNew's own
        // allocations and locks are counted.
        fault::Arm(c.op, c.k);
        EXPECT_EQ(sontra52::CmNew(c.settings ? &settings : nullptr, c.mode ? &mode : nullptr, 0, &next, &instance),
                  c.code)
            << c.name;
        fault::Disarm();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(next, 0) << c.name;
        EXPECT_EQ(instance, sentinel) << c.name;
        EXPECT_EQ(fault::LiveBlocks(), live) << c.name;
    }
}

TEST(CmSequence, WithoutCalibrationTheTableIsLast) {
    Job job;
    CmHandle handle(job.settings, job.mode);
    EXPECT_EQ(job.Run(handle), SONTRA52_OK);
    EXPECT_EQ(job.lastId, testing::kTableId);
    EXPECT_EQ(handle.cm->calibration, nullptr);
    // Neutral settings: the baked table is the loaded one.
    const std::vector<uint8_t> block = testing::BuildColorTable(job.design);
    // 3 x 3 x 3 nodes with 4 channels each, 108 bytes.
    const size_t size = 27 * 4;
    EXPECT_EQ(std::memcmp(handle.Lut().table, block.data() + 76 + 9, size), 0);
    EXPECT_EQ(handle.Lut().tableId, testing::kTableId);
    // 300 is the halftone id of the matched index record, the default in MatchingRecord.
    EXPECT_EQ(handle.Lut().halftoneId, 300);

    // Nothing more is expected, and nothing is touched.
    int32_t next = 77;
    EXPECT_EQ(CmSetResource(handle.cm, job.Block(job.table), &next), SONTRA52_ERR_SEQUENCE);
    EXPECT_EQ(next, 77);
}

TEST(CmSequence, FailuresEndTheSequence) {
    const struct {
        const char* name;
        bool badIndex;
        int32_t code;
        // The id still being asked for when the step fails: 0 if the index was refused, the
        // table's id if the index was accepted and the table was not.
        int32_t next;
    } cases[] = {
        {"no matching profile", true, SONTRA52_ERR_SEQUENCE, 0},
        {"malformed table", false, SONTRA52_ERR_ARG2, testing::kTableId},
    };
    for (const auto& c : cases) {
        Job job;
        if (c.badIndex) job.index = testing::BuildIndex({});
        job.table = testing::BuildColorTable(job.design);
        // Harmless in the first case, where the sequence stops at the index and never gets to the
        // table.
        job.table[75] = 0;
        CmHandle handle(job.settings, job.mode);
        EXPECT_EQ(job.Run(handle), c.code) << c.name;
        EXPECT_EQ(handle.next, c.next) << c.name;
        int32_t next = 77;
        EXPECT_EQ(CmSetResource(handle.cm, job.Block(job.index), &next), SONTRA52_ERR_SEQUENCE) << c.name;
        EXPECT_EQ(next, 77) << c.name;
    }
}

TEST(CmSequence, NullBlockIsRejected) {
    CmHandle handle(testing::NeutralSettings(), testing::ColourMode());
    EXPECT_EQ(handle.Set({nullptr, kUnknownSize}), SONTRA52_ERR_ARG2);
    // Unsized stores only a pointer into the string, so the index needs a name that outlives the
    // call. It is a good index, and it is refused only because the null block has already ended
    // the sequence.
    const std::string index = testing::BuildIndex({testing::MatchingRecord(10)});
    EXPECT_EQ(handle.Set(testing::Unsized(index)), SONTRA52_ERR_SEQUENCE);
}

// The curve applies when three things hold together: a halftone id from 300 to 399, density option
// 0 or 1, and method 3 after method 0 has been converted. The cases step just outside each limit
// in turn, for example 299 and 400.
TEST(CmSequence, DensityCurveOnlyForItsModes) {
    const struct {
        int32_t halftoneId, densityOption, method;
        bool applied;
    } cases[] = {
        {300, 0, 3, true},  {399, 1, 3, true},  {299, 0, 3, false}, {400, 0, 3, false},
        {300, 2, 3, false}, {300, 0, 1, false}, {300, 0, 0, true},  // method 0 counts as 3
    };
    for (const auto& c : cases) {
        Job job(1);
        job.mode.halftoneMethod = c.method;
        job.mode.densityOption = c.densityOption;
        testing::IndexRecord record = testing::MatchingRecord(testing::kTableId, c.halftoneId);
        // The record has to match what CmNew made of the settings, or Run would stop at the index.
        // Method 0 is looked up as M3, and as C4 because it also brings colour mode 2 and so match
        // mode 4.
        record.method = c.method == 1 ? "M1" : "M3";
        record.mode = c.method == 0 ? "C4" : "C0";
        job.index = testing::BuildIndex({record});
        job.design.densityLow = 250;
        job.design.densityHigh = 100;
        CmHandle handle(job.settings, job.mode);
        ASSERT_EQ(job.Run(handle), SONTRA52_OK) << c.halftoneId << " " << c.densityOption << " " << c.method;
        // Node (1, 1, 1) is 127 ink; the curve with 250 / 100 makes it 92.
        const CmLut& lut = handle.Lut();
        // With a single channel the table index equals the node number: node (1, 1, 1) is 1 * 9 +
        // 1 * 3 + 1 = 13.
        EXPECT_EQ(lut.table[13], c.applied ? 92 : 127) << c.halftoneId << " " << c.densityOption << " " << c.method;
        // Gray 128 falls on the middle node, so it must show the same value, with or without the
        // density curve.
        EXPECT_EQ(lut.grayToBlack[128], lut.table[13]);
    }
}

TEST(CmSequence, GrayToBlackReadsTheFinishedTable) {
    Job job;
    job.design.densityLow = 250;
    job.Calibrate();
    // Curve 10 (levels agree) maps v to 255 - v.
    for (size_t v = 0; v < 256; ++v) job.calibration.curves[10 * 256 + v] = static_cast<uint8_t>(255 - v);
    CmHandle handle(job.settings, job.mode);
    ASSERT_EQ(job.Run(handle), SONTRA52_OK);
    // Black of gray 128 is 127 in the table, 92 after the density curve; the
    // gray table is built before the calibration inverts the grid.
    EXPECT_EQ(handle.Lut().grayToBlack[128], 92);
    // Channel 3 of the middle node is black, now 163. If the gray table were built after the
    // calibration, it would hold 163 as well instead of 92.
    EXPECT_EQ(handle.Lut().table[13 * 4 + 3], 255 - 92);
}

TEST(CmDelete, ReleasesEverythingInEveryState) {
    // The count is the number of blocks set before the delete: 0 is a fresh instance, 3 to 5 leave
    // a calibration open, and 6 is a finished sequence plus one refused block.
    for (int calls = 0; calls <= 6; ++calls) {
        Job job;
        job.Calibrate();
        job.table = testing::BuildColorTable(job.design);
        const int64_t live = fault::LiveBlocks();
        {
            CmHandle handle(job.settings, job.mode);
            const std::vector<ResourceBlock> blocks = {
                job.Block(job.index),
                job.Block(job.table),
                job.Block(job.calibration.rowMap),
                job.Block(job.calibration.levels),
                job.Block(job.calibration.index),
                job.Block(job.calibration.curves),
            };
            for (int k = 0; k < calls && k < 6; ++k) ASSERT_EQ(handle.Set(blocks[static_cast<size_t>(k)]), 0);
            if (calls == 6) {
                EXPECT_EQ(handle.Set(blocks[0]), SONTRA52_ERR_SEQUENCE);
            }
            // Proves that the seam sees the instance's memory; otherwise the equal counts at the
            // end would say nothing.
            EXPECT_GT(fault::LiveBlocks(), live);
            EXPECT_EQ(sontra52::CmDelete(handle.cm), SONTRA52_OK) << calls;
            // The handle's destructor deletes whatever this pointer holds, so it is cleared to
            // prevent a second delete.
            handle.cm = nullptr;
        }
        EXPECT_EQ(fault::LiveBlocks(), live) << calls;
    }
}

// Fails the k-th allocation, and separately the k-th lock, of a whole
// sequence with calibration, for every k the sequence makes. The failing
// step reports 257 or 258 (the index readers report any failure of their
// work area as 257) and CmDelete leaves no block behind.
TEST(CmSequence, EveryMemoryFailureIsReportedAndLeavesNothing) {
    for (fault::Operation op : {fault::Operation::Alloc, fault::Operation::Lock}) {
        uint32_t total;
        {
            // A run without failures finds out how many calls there are to fail. The total is read
            // while the handle is still alive, so nothing CmDelete does is included.
            Job job;
            job.Calibrate();
            fault::Disarm();
            CmHandle handle(job.settings, job.mode);
            ASSERT_EQ(job.Run(handle), SONTRA52_OK);
            total = fault::Calls(op);
        }
        // Guards against a count near zero, with which the loop below would pass while testing
        // next to nothing.
        ASSERT_GE(total, 8u);
        for (uint32_t k = 1; k <= total; ++k) {
            Job job;
            job.Calibrate();
            const int64_t live = fault::LiveBlocks();
            ::testing::internal::CaptureStderr();
            // Armed after the job is built and the live count is taken, so that k = 1 is the first
            // call made by CmNew and not one from the fixture.
            fault::Arm(op, k);
            {
                CmHandle handle(job.settings, job.mode);
                int32_t rc = handle.created;
                int32_t failedAt = -2;  // CmNew
                if (rc == SONTRA52_OK) {
                    rc = job.Run(handle);
                    // Run stops at the first block that fails, so the last id is the step the
                    // failure happened in.
                    failedAt = job.lastId;
                }
                // Blocks 0 and 900 are the two indexes. A failed lock there is expected as 257,
                // while the same failure in CmNew or any other block is expected as 258.
                const bool indexStep = failedAt == 0 || failedAt == 900;
                const int32_t want =
                    op == fault::Operation::Alloc || indexStep ? SONTRA52_ERR_ALLOC : SONTRA52_ERR_LOCK;
                EXPECT_EQ(rc, want) << "failure " << k << " at block " << failedAt;
            }
            // By now the handle has gone out of scope, so CmDelete has cleaned up a half-finished
            // instance before the live blocks are compared.
            fault::Disarm();
            ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(fault::LiveBlocks(), live) << "failure " << k;
        }
    }
}

}  // namespace
}  // namespace sontra52

/*
 * Checks the calibration stage that can follow the colour table: when it starts, which curve each
 * channel gets, which row that curve lands in and how bad blocks are refused. Blocks are asked for
 * in a fixed order: profile index, colour table, then 980 (row map), 990 (current levels), 900
 * (calibration index) and the curve set. Most tests change a Job, create a CmHandle from it and
 * let Run feed the blocks. Because curve k turns every value into k, the finished lookup table
 * shows which curve went where.
 */
#include "cm/calibration.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "mem/fault_seam.h"
#include "sequence_fixture.h"

namespace sontra52 {
namespace {

using testing::CmHandle;
using testing::Job;

// With curve k mapping every value to k, channel l of every node ends as the
// number of the curve that went to row l.
std::vector<uint8_t> ChannelValues(const CmLut& lut) {
    std::vector<uint8_t> values(static_cast<size_t>(lut.channels));
    const size_t nodes = static_cast<size_t>(lut.points0 * lut.points1 * lut.points2);
    for (size_t l = 0; l < values.size(); ++l) {
        // Node 0 supplies the reference value and the loop compares the other nodes with it.
        // Channels are interleaved, so with 4 channels the value of node 2, channel 1 sits at
        // index 2 * 4 + 1 = 9.
        values[l] = lut.table[l];
        for (size_t node = 1; node < nodes; ++node) {
            EXPECT_EQ(lut.table[node * values.size() + l], values[l]) << "channel " << l << " node " << node;
        }
    }
    return values;
}

// A header that fails a check is not an error: the colour table is still accepted and the sequence
// simply ends there. That is why both Set calls must return OK in every case and only the next id
// differs.
TEST(Calibration, HeaderDecidesWhetherItRuns) {
    using Edit = std::function<void(Job&)>;
    const struct {
        const char* name;
        Edit edit;
        // Id wanted after the colour table: 980 when calibration starts, -1 when nothing more is
        // expected.
        int32_t next;
    } cases[] = {
        {"levels 50", [](Job&) {}, 980},
        {"levels 30 and 70", [](Job& j) { j.calibration.SetHeaderLevel(0, 30), j.calibration.SetHeaderLevel(3, 70); },
         980},
        {"level 29", [](Job& j) { j.calibration.SetHeaderLevel(1, 29); }, -1},
        {"level 71", [](Job& j) { j.calibration.SetHeaderLevel(3, 71); }, -1},
        {"wrong magic", [](Job& j) { j.calibration.header[1] = 'X'; }, -1},
        {"no 254 after the levels", [](Job& j) { j.calibration.header[8] = 253; }, -1},
        {"no 255 after the 254", [](Job& j) { j.calibration.header[9] = 0; }, -1},
        {"no resource table", [](Job& j) { j.settings.resources = nullptr; }, -1},
        {"empty resource table",
         [](Job& j) {
             j.calibration.resources = testing::ResourceTableBuilder{};
             j.settings.resources = j.calibration.resources.Table();
         },
         -1},
        {"no calibration entry",
         [](Job& j) {
             // The header bytes are good but filed under 511 instead of the calibration id, so the
             // lookup by id has to come up empty.
             j.calibration.resources = testing::ResourceTableBuilder{};
             j.calibration.resources.Add(511, j.calibration.header.data());
             j.settings.resources = j.calibration.resources.Table();
         },
         -1},
    };
    for (const auto& c : cases) {
        Job job;
        job.Calibrate();
        // Some edits replace settings.resources, so they have to follow Calibrate. The header
        // edits overwrite bytes in place and never resize the vector, which keeps the pointer
        // handed to the resource table valid.
        c.edit(job);
        CmHandle handle(job.settings, job.mode);
        ASSERT_EQ(handle.Set(job.Block(job.index)), SONTRA52_OK) << c.name;
        EXPECT_EQ(handle.Set(job.Block(testing::BuildColorTable(job.design))), SONTRA52_OK) << c.name;
        EXPECT_EQ(handle.next, c.next) << c.name;
        EXPECT_EQ(handle.cm->calibration != nullptr, c.next == 980) << c.name;
    }
}

// With d = header level - current level, the expected curve is 10 + d / 2 rounded down, held to
// 0..20: d = 3 gives 11, d = -3 gives 8, d = 22 gives 20. If no channel is more than 2 apart, all
// of them stay on curve 10; one channel beyond that switches the rule on for all, which is why 52
// against 50 gives 10 in the second case but 11 in the third.
TEST(Calibration, CurveFollowsTheLevelDifference) {
    const struct {
        const char* name;
        std::vector<uint8_t> header, current, curves;
    } cases[] = {
        {"equal", {50, 50, 50, 50}, {50, 50, 50, 50}, {10, 10, 10, 10}},
        {"all within 2: no correction", {52, 48, 50, 51}, {50, 50, 50, 50}, {10, 10, 10, 10}},
        {"one 3 apart", {53, 50, 50, 52}, {50, 50, 50, 50}, {11, 10, 10, 11}},
        {"current higher", {50, 50, 50, 50}, {53, 50, 50, 49}, {8, 10, 10, 10}},
        {"limits", {70, 30, 30, 50}, {48, 51, 70, 50}, {20, 0, 0, 10}},
        {"20 apart either way", {70, 30, 50, 50}, {50, 50, 32, 68}, {20, 0, 19, 1}},
    };
    for (const auto& c : cases) {
        Job job;
        for (int i = 0; i < 4; ++i) job.calibration.SetHeaderLevel(i, c.header[static_cast<size_t>(i)]);
        job.calibration.levels = c.current;
        job.Calibrate();
        CmHandle handle(job.settings, job.mode);
        ASSERT_EQ(job.Run(handle), SONTRA52_OK) << c.name;
        EXPECT_EQ(job.lastId, testing::kCurveSetId) << c.name;
        // The calibration is closed once the curve set has been applied, not kept until CmDelete.
        EXPECT_EQ(handle.cm->calibration, nullptr) << c.name;
        EXPECT_EQ(ChannelValues(handle.Lut()), c.curves) << c.name;
    }
}

// A map is a run of records, each a code, one row number per channel and a closing 254, with 255
// after the last record. Only records whose code equals the header's fourth byte, 7 here, count.
// With {7, 1, 0, 2, 3} channel 0 sends curve 10 to row 1 and channel 1 sends curve 11 to row 0.
// When two channels name the same row the later one wins, and a row nobody names ends as 0.
TEST(Calibration, RowMapSendsCurvesToRows) {
    // Header levels give channel i the curve 10 + i (level differences 0, 2, 4, 6).
    const struct {
        const char* name;
        std::vector<uint8_t> rowMap;
        std::vector<uint8_t> channels;
    } cases[] = {
        {"empty map", {255}, {10, 11, 12, 13}},
        {"no record for the code", {3, 3, 2, 1, 0, 254, 255}, {10, 11, 12, 13}},
        {"reversed rows", {7, 3, 2, 1, 0, 254, 255}, {13, 12, 11, 10}},
        {"last record wins", {7, 3, 2, 1, 0, 254, 7, 0, 1, 2, 3, 254, 255}, {10, 11, 12, 13}},
        {"two channels to one row", {7, 0, 0, 2, 3, 254, 255}, {11, 0, 12, 13}},
        {"bytes after the rows", {7, 1, 0, 2, 3, 9, 9, 9, 254, 255}, {11, 10, 12, 13}},
        {"other codes are not checked", {8, 9, 9, 9, 9, 254, 255}, {10, 11, 12, 13}},
        {"record of 20 bytes",
         {7, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 254, 255},
         {10, 11, 12, 13}},
    };
    for (const auto& c : cases) {
        Job job;
        for (int i = 0; i < 4; ++i) job.calibration.SetHeaderLevel(i, static_cast<uint8_t>(50 + 2 * i));
        job.calibration.rowMap = c.rowMap;
        job.Calibrate();
        CmHandle handle(job.settings, job.mode);
        ASSERT_EQ(job.Run(handle), SONTRA52_OK) << c.name;
        EXPECT_EQ(ChannelValues(handle.Lut()), c.channels) << c.name;
    }
}

// The table separates two kinds of refusal: 514 for a block that stops too early, 768 for one that
// is complete but has unacceptable content or no matching record.
TEST(Calibration, MalformedBlocksEndTheSequence) {
    using Edit = std::function<void(Job&)>;
    const struct {
        const char* name;
        Edit edit;
        // Id of the block whose Set call fails; the blocks before it must have been accepted.
        int32_t failingId;
        int32_t code;
    } cases[] = {
        {"row number of C", [](Job& j) { j.calibration.rowMap = {7, 0, 1, 4, 2, 254, 255}; }, 980, 768},
        {"too few rows",
         [](Job& j) {
             j.calibration.rowMap = {7, 0, 1, 254, 255};
         },
         980, 768},
        {"record of 21 bytes",
         [](Job& j) {
             // The 20-byte limit counts the code byte. The code here is 1, not 7, so the length is
             // checked even for records that are otherwise skipped.
             j.calibration.rowMap.assign(21, 1);
             j.calibration.rowMap.push_back(254);
             j.calibration.rowMap.push_back(255);
         },
         980, 768},
        // Blocks cut short by their size are refused like every truncated block.
        {"no end in a sized map", [](Job& j) { j.calibration.rowMap = {7, 0, 1, 2, 3, 254}; }, 980, 514},
        {"record cut by the size",
         [](Job& j) {
             j.calibration.rowMap = {7, 0, 1, 2, 3};
         },
         980, 514},
        {"empty map block", [](Job& j) { j.calibration.rowMap.clear(); }, 980, 514},
        {"short current levels", [](Job& j) { j.calibration.levels.pop_back(); }, 990, 514},
        {"no matching calibration record",
         [](Job& j) {
             testing::IndexRecord r = testing::MatchingRecord(testing::kCurveSetId);
             r.mode = "C4";  // the calibration index is read with match mode 0
             j.calibration.index = testing::BuildIndex({r});
         },
         900, 768},
        {"short curve set", [](Job& j) { j.calibration.curves.pop_back(); }, testing::kCurveSetId, 514},
        {"calibration index without its end",
         [](Job& j) {
             j.calibration.index.pop_back();
         },
         900, 514},
    };
    for (const auto& c : cases) {
        Job job;
        job.Calibrate();
        c.edit(job);
        // Counted before the handle exists; the inner scope then destroys the handle before the
        // count is compared.
        const int64_t live = fault::LiveBlocks();
        {
            CmHandle handle(job.settings, job.mode);
            EXPECT_EQ(job.Run(handle), c.code) << c.name;
            EXPECT_EQ(job.lastId, c.failingId) << c.name;
            if (c.failingId == 900 && c.code == SONTRA52_ERR_SEQUENCE) {
                EXPECT_EQ(handle.next, 0) << c.name;
            }
            // The sequence is over; the open calibration goes with CmDelete.
            int32_t next = 4321;
            EXPECT_EQ(CmSetResource(handle.cm, job.Block(job.calibration.curves), &next), SONTRA52_ERR_SEQUENCE);
            EXPECT_EQ(next, 4321);
        }
        EXPECT_EQ(fault::LiveBlocks(), live) << c.name;
    }
}

// The profile index needs a C4 record here while the calibration index holds a C0 one, so the run
// succeeds only if the match mode drops from 4 to 0 in between. The instance itself keeps the new
// value.
TEST(Calibration, CalibrationIndexUsesMatchModeZero) {
    Job job;
    job.settings.colorAdjust = 1;  // match mode 4 for the profile index
    testing::IndexRecord profile = testing::MatchingRecord(testing::kTableId);
    profile.mode = "C4";
    job.index = testing::BuildIndex({profile});
    job.Calibrate();
    CmHandle handle(job.settings, job.mode);
    EXPECT_EQ(job.Run(handle), SONTRA52_OK);
    EXPECT_EQ(job.lastId, testing::kCurveSetId);
    EXPECT_EQ(handle.cm->matchMode, 0);
}

TEST(Calibration, UnsizedBlocksAreReadAsTheHeaderSays) {
    Job job;
    job.sized = false;
    job.calibration.rowMap = {7, 1, 0, 3, 2, 254, 255};
    job.Calibrate();
    CmHandle handle(job.settings, job.mode);
    ASSERT_EQ(job.Run(handle), SONTRA52_OK);
    // Header and current levels agree, so each channel takes curve 10 whichever row the map sends
    // it to.
    EXPECT_EQ(ChannelValues(handle.Lut()), (std::vector<uint8_t>{10, 10, 10, 10}));
}

TEST(Calibration, MoreChannelsThanTheRecordHoldsAreRejected) {
    CmInstance instance{};
    CmLut lut{};
    // One more than the 20 bytes a row map record may have.
    lut.channels = 21;
    instance.lut = &lut;
    CalibrationInstance calibration{};
    calibration.instance = &instance;
    const std::vector<uint8_t> rowMap = {255};
    for (int32_t state = 1; state <= 4; ++state) {
        calibration.state = state;
        int32_t next = 5;
        // The one-byte block would be too short as current levels, which is reported as 514
        // elsewhere. A sequence error in all four states therefore means the channel count is
        // tested before the block is looked at.
        EXPECT_EQ(CalibrationSetResource(&calibration, testing::Sized(rowMap), &next), SONTRA52_ERR_SEQUENCE);
        EXPECT_EQ(next, 5);
    }
}

}  // namespace
}  // namespace sontra52

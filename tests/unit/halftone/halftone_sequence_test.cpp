// The three-block resource sequence: what each step accepts, refuses and
// leaves in the instance.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "halftone/halftone_instance.h"
#include "halftone/light_ink_separation.h"
#include "halftone_test_support.h"
#include "mem/fault_seam.h"

namespace sontra52 {
namespace {

using testing::EngineMode;
using testing::EvenGridAxis;
using testing::GridBlock;
using testing::IdListBlock;
using testing::MatrixBlock;
using testing::RunSequence;
using testing::SequenceBlocks;
using testing::SequenceRun;
using testing::TestLut;

// Passes no length, so the step has to find the end of the block from its contents alone.
int32_t Feed(HalftoneInstance* h, const std::vector<uint8_t>& block, int32_t* next) {
    return sontra52::HalftoneSetResource(h, {block.data(), kUnknownSize}, next);
}
// Passes the true byte count, so a step can refuse a block that ends too early.
int32_t FeedSized(HalftoneInstance* h, const std::vector<uint8_t>& block, int32_t* next) {
    return sontra52::HalftoneSetResource(h, {block.data(), static_cast<uint32_t>(block.size())}, next);
}

// Looks at block only; an address left in a slot would not be noticed here.
bool OwnsNoBlock(const HalftoneInstance* h) {
    for (const BufferSlot& s : h->buffers) {
        if (s.block != nullptr) return false;
    }
    return true;
}

// An instance fresh from HalftoneNew, deleted at the end of the test.
struct Fresh {
    TestLut source;
    HalftoneInstance* h = nullptr;
    int32_t next = 0;
    int64_t live = 0;
    // The tweak runs before HalftoneNew because the instance takes a copy of the record; a later
    // change to source.lut would not reach it. The live count is taken once source exists, so it
    // covers only what the instance adds.
    explicit Fresh(const PrintMode& mode, void (*tweak)(CmLut&) = nullptr)
        : source(testing::ChannelsFor(mode), EvenGridAxis()) {
        if (tweak != nullptr) tweak(source.lut);
        live = fault::LiveBlocks();
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_EQ(sontra52::HalftoneNew(&mode, &source.lut, 0, &next, &h), 0);
    }
    // The body runs before the members are destroyed, so source is still alive when the counts are
    // compared, just as it was when live was taken.
    ~Fresh() {
        EXPECT_EQ(sontra52::HalftoneDelete(h), 0);
        EXPECT_EQ(fault::LiveBlocks(), live);
    }
};

// The list needs room for its end mark as well: fifteen ids fill entries 0 to 14 and -1 goes into
// entry 15. A sixteenth id would take the end mark's place, so the whole list is refused with 768.
TEST(HalftoneIdList, HoldsFifteenIdsAtMost) {
    std::vector<uint16_t> ids;
    for (uint16_t k = 0; k < 15; ++k) ids.push_back(static_cast<uint16_t>(1000 + k));
    {
        Fresh f(EngineMode(3, 0, 720, 720, 100));
        ASSERT_EQ(Feed(f.h, IdListBlock(ids), &f.next), 0);
        EXPECT_EQ(f.next, 1000);
        EXPECT_EQ(f.h->resourceIds[14], 1014);
        EXPECT_EQ(f.h->resourceIds[15], -1);
    }
    ids.push_back(2000);
    {
        Fresh f(EngineMode(3, 0, 720, 720, 100));
        EXPECT_EQ(Feed(f.h, IdListBlock(ids), &f.next), 768);
        // 300 is the halftone id that HalftoneNew asked for; the refused list leaves it standing.
        EXPECT_EQ(f.next, 300);  // nothing asked for
        EXPECT_EQ(Feed(f.h, GridBlock(EvenGridAxis()), &f.next), 768);
    }
}

// Ids are read as signed 16-bit words: 0x8001 is 32769, and 32769 - 65536 = -32767. Entries behind
// the end mark stay 0, so a 0 there is not an id from the list.
TEST(HalftoneIdList, SignExtendsIdsAndStoresTheEndMark) {
    Fresh f(EngineMode(3, 0, 720, 720, 100));
    ASSERT_EQ(Feed(f.h, IdListBlock({0x8001, 7}), &f.next), 0);
    EXPECT_EQ(f.next, -32767);
    EXPECT_EQ(f.h->resourceIds[1], 7);
    EXPECT_EQ(f.h->resourceIds[2], -1);
    EXPECT_EQ(f.h->resourceIds[3], 0);
}

// An empty list is accepted, but its first entry is already the end mark, so next becomes -1 and
// the instance never becomes ready. The refused call that follows is still counted, which brings
// resourceCount to 2.
TEST(HalftoneIdList, EmptyListEndsTheSequenceWithoutTables) {
    Fresh f(EngineMode(1, 4, 720, 720, 100));
    ASSERT_EQ(Feed(f.h, IdListBlock({}), &f.next), 0);
    EXPECT_EQ(f.next, -1);
    EXPECT_EQ(f.h->ready, 0);
    EXPECT_EQ(Feed(f.h, GridBlock(EvenGridAxis()), &f.next), 768);
    EXPECT_EQ(f.h->resourceCount, 2);
}

// With a known size the search for the end word must stop at the end of the block and report 514
// rather than read on.
TEST(HalftoneIdList, SizedBlockMustHoldItsEndWord) {
    {
        Fresh f(EngineMode(3, 0, 720, 720, 100));
        EXPECT_EQ(FeedSized(f.h, IdListBlock({5, 6}, false), &f.next), 514);
    }
    {
        // An odd trailing byte is not a word.
        Fresh f(EngineMode(3, 0, 720, 720, 100));
        std::vector<uint8_t> block = IdListBlock({5, 6}, false);
        // The block is now five bytes long: two whole words and half of a third. Taking that half
        // as the end word would need a byte beyond the block.
        block.push_back(0xFF);
        EXPECT_EQ(FeedSized(f.h, block, &f.next), 514);
    }
    {
        Fresh f(EngineMode(3, 0, 720, 720, 100));
        EXPECT_EQ(FeedSized(f.h, IdListBlock({5, 6}), &f.next), 0);
        EXPECT_EQ(f.next, 5);
    }
    {
        Fresh f(EngineMode(3, 0, 720, 720, 100));
        EXPECT_EQ(sontra52::HalftoneSetResource(f.h, {nullptr, kUnknownSize}, &f.next), 514);
    }
}

TEST(HalftoneMatrixId, ChosenByResolutionFromTheSecondCallOn) {
    // A list too short for the position the resolution picks names no matrix:
    // the grid step refuses it before it reads the grid, and next keeps the
    // grid id (reading on would hand block 0 over as a matrix).
    struct {
        int32_t x, y;
        std::vector<uint16_t> ids;
        int32_t rc, next;
    } const cases[] = {
        {720, 720, {500, 501}, 0, 501},       // equal resolutions: position 1
        {360, 720, {500, 501}, 0, 501},       // any other pair: position 1
        {720, 360, {500, 501, 502}, 0, 502},  // x = 2y: position 2
        {1440, 720, {500, 501, 502, 503}, 0, 503},
        {720, 360, {500, 501}, 768, 500},        // position 2 holds the end mark
        {1440, 720, {500, 501}, 768, 500},       // position 3 lies behind the end mark
        {1440, 720, {401}, 768, 401},            // only the grid id
        {1440, 720, {500, 501, 502}, 768, 500},  // position 3 is the end mark
        {720, 360, {500}, 768, 500},
        {720, 720, {500}, 768, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "x" << c.y << " with " << c.ids.size() << " ids");
        Fresh f(EngineMode(3, 0, c.x, c.y, 100));
        // The list is stored with its end mark and zeros behind it: {500, 501} becomes 500, 501,
        // -1, 0. Position 3 then holds 0 and not -1, so looking for the end mark at the chosen
        // position alone would not catch a short list.
        ASSERT_EQ(Feed(f.h, IdListBlock(c.ids), &f.next), 0);
        EXPECT_EQ(Feed(f.h, GridBlock(EvenGridAxis()), &f.next), c.rc);
        EXPECT_EQ(f.next, c.next);
        if (c.rc != 0) {
            // The refused grid step has ended the sequence, so even a well-formed matrix is turned
            // away.
            EXPECT_EQ(Feed(f.h, MatrixBlock(16, 16), &f.next), 768);
        }
    }
}

// Error lines are made while the id list is taken. Ink set 0 needs one line and ink set 4 two; the
// two go into one block only if each is at most 32,767 bytes, otherwise each gets its own.
TEST(HalftoneErrorLines, ShareOneBlockWhileItStaysWithin65535Bytes) {
    struct {
        int32_t method, inkSet, lineWidth;
        int32_t lines;
        bool shared;
    } const cases[] = {
        {1, 4, 4000, 2, true},                        // two of 16,240 bytes
        {1, 4, 8131, 2, true},                        // two of 32,764 bytes: 65,535 / 2 = 32,767
        {1, 4, 8132, 2, false},                       // two of 32,768 bytes
        {1, 4, 9000, 2, false},                       // two of 36,240 bytes
        {1, 0, 9000, 1, true},                        // one line always has its block
        {1, 0, 20000, 1, true},                       // however long
        {3, 0, 4000, 0, false},                       // dither carries no error
        {0, 4, 4000, 0, false}, {7, 4, 10, 2, true},  // every method but 0, 2, 3 diffuses
    };
    for (const auto& c : cases) {
        Fresh f(EngineMode(c.method, c.inkSet, 720, 720, c.lineWidth));
        ASSERT_EQ(Feed(f.h, IdListBlock({1, 2}), &f.next), 0);
        const BufferSlot& a = f.h->buffers[kSlotErrorLineA];
        const BufferSlot& b = f.h->buffers[kSlotErrorLineB];
        // Four bytes per cell for lineWidth + 60 cells: width 8131 gives 32,524 + 240 = 32,764
        // bytes, width 8132 gives 32,768.
        const int32_t bytes = 4 * c.lineWidth + 240;
        SCOPED_TRACE(::testing::Message()
                     << "method " << c.method << " ink set " << c.inkSet << " width " << c.lineWidth);
        if (c.lines == 0) {
            EXPECT_EQ(a.address, nullptr);
            EXPECT_EQ(b.address, nullptr);
            continue;
        }
        ASSERT_NE(a.block, nullptr);
        EXPECT_EQ(a.size, bytes);
        const auto* cells = static_cast<const int32_t*>(a.address);
        // All cells, the 60 extra ones included, must start at 0, so that the first row takes over
        // no error.
        for (int32_t i = 0; i < c.lineWidth + 60; ++i) ASSERT_EQ(cells[i], 0) << i;
        if (c.lines == 1) {
            EXPECT_EQ(b.address, nullptr);
            EXPECT_EQ(b.block, nullptr);
            continue;
        }
        EXPECT_EQ(b.size, bytes);
        if (c.shared) {
            // The second line starts right behind the first, inside slot A's block. Slot B
            // therefore has an address but no block, and releasing A releases both.
            EXPECT_EQ(b.block, nullptr);
            EXPECT_EQ(b.address, static_cast<const uint8_t*>(a.address) + bytes);
        } else {
            EXPECT_NE(b.block, nullptr);
        }
        cells = static_cast<const int32_t*>(b.address);
        for (int32_t i = 0; i < c.lineWidth + 60; ++i) ASSERT_EQ(cells[i], 0) << i;
    }
}

// A width of -1 would give 4 * -1 + 240 = 236 bytes, a plausible size, so a negative width has to
// be refused as such. The largest width tried, 536,870,852, gives 2,147,483,648 bytes, one more
// than an int32_t holds.
TEST(HalftoneErrorLines, RefuseALineWidthWithoutA32BitSize) {
    for (int32_t width : {-1, INT32_MIN, (INT32_MAX - 240) / 4 + 1}) {
        Fresh f(EngineMode(1, 0, 720, 720, width));
        EXPECT_EQ(Feed(f.h, IdListBlock({1, 2}), &f.next), 513) << width;
        EXPECT_TRUE(OwnsNoBlock(f.h));
    }
    // Dither makes no error line, so the width only limits the runs.
    Fresh f(EngineMode(3, 0, 720, 720, -1));
    EXPECT_EQ(Feed(f.h, IdListBlock({1, 2}), &f.next), 0);
}

TEST(HalftoneGridStep, GrayTakesTheLevelTableFromGrayToBlack) {
    Fresh f(EngineMode(1, 0, 720, 720, 100), [](CmLut& lut) {
        // Since 7 is odd, i * 7 modulo 256 takes each byte value once and out of order, for
        // example 3 at i = 37, so a wrong index or a table left as identity shows.
        for (int i = 0; i < 256; ++i) lut.grayToBlack[i] = static_cast<uint8_t>((i * 7) & 0xFF);
    });
    ASSERT_EQ(Feed(f.h, IdListBlock({1, 2}), &f.next), 0);
    // The grid block is not read for a gray job.
    ASSERT_EQ(sontra52::HalftoneSetResource(f.h, {nullptr, 0}, &f.next), 0);
    EXPECT_EQ(f.next, 2);
    const int16_t* levels = LevelTable(f.h);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(levels[i], (i * 7) & 0xFF) << i;
}

// After this step the instance's CmLut describes the resampled grid, with its own point counts,
// axes and table, and no longer the source's.
TEST(HalftoneGridStep, ColourGridIsResampledIntoTheInstance) {
    // Two-level dither: the eight corners, without reading the grid block.
    {
        Fresh f(EngineMode(0, 4, 720, 720, 100));
        ASSERT_EQ(Feed(f.h, IdListBlock({1, 2}), &f.next), 0);
        ASSERT_EQ(sontra52::HalftoneSetResource(f.h, {nullptr, 0}, &f.next), 0);
        const CmLut& lut = f.h->lut;
        EXPECT_EQ(lut.points0, 2);
        EXPECT_EQ(lut.points2, 2);
        EXPECT_EQ(lut.axis1[1], 255);
        // The table now lies in the instance's slot, so the record must not name a second block
        // for it.
        EXPECT_EQ(lut.tableBlock, nullptr);
        EXPECT_EQ(lut.table, f.h->buffers[kSlotLevelsOrTable].address);
        // Two points on three axes make 8 nodes of 4 channels, 32 bytes.
        EXPECT_EQ(f.h->buffers[kSlotLevelsOrTable].size, 32);
        const uint8_t* t = ResampledTable(f.h);
        const uint8_t* src = f.source.lut.table;
        for (int corner = 0; corner < 8; ++corner) {
            // The bits of corner, highest first, choose the low or high end of axes 0, 1 and 2.
            // Corner 5 (binary 101) gives i0 = 31, i1 = 0, i2 = 31, which is source node (31 * 32
            // + 0) * 32 + 31 = 31775.
            const int i0 = 31 * (corner >> 2), i1 = 31 * ((corner >> 1) & 1), i2 = 31 * (corner & 1);
            for (int n = 0; n < 4; ++n) {
                ASSERT_EQ(t[4 * corner + n], src[((i0 * 32 + i1) * 32 + i2) * 4 + n]) << corner << "/" << n;
            }
        }
    }
    // Error diffusion: the grid resource's breakpoints, light inks separated.
    {
        Fresh f(EngineMode(1, 4, 720, 720, 100));
        ASSERT_EQ(Feed(f.h, IdListBlock({1, 2}), &f.next), 0);
        ASSERT_EQ(Feed(f.h, GridBlock(EvenGridAxis()), &f.next), 0);
        EXPECT_EQ(f.h->lut.points1, 32);
        EXPECT_EQ(std::memcmp(f.h->lut.axis2, EvenGridAxis().data(), 32), 0);
        EXPECT_EQ(f.h->buffers[kSlotLevelsOrTable].size, 32768 * 6);
        const uint8_t* t = ResampledTable(f.h);
        uint8_t node[6];
        // Source and grid share their breakpoints, so each node is copied without interpolation
        // and keeps its number; 1234 is node (1, 6, 18). Only the light ink separation changes it,
        // and the test applies that to its own copy.
        std::memcpy(node, f.source.lut.table + 6 * 1234, 6);
        SeparateLightInks(node);
        EXPECT_EQ(std::memcmp(t + 6 * 1234, node, 6), 0);
    }
}

// Each block breaks one rule of the grid resource: exactly 32 breakpoints, from 0 to 255, strictly
// increasing, and all present when the size is known. Setting breakpoint 5 from 40 to 32, for
// instance, repeats breakpoint 4.
TEST(HalftoneGridStep, MalformedGridReleasesEveryBuffer) {
    auto withAxis = [](std::vector<uint8_t> axis, size_t k, uint8_t v) {
        axis[k] = v;
        return GridBlock(axis);
    };
    const std::vector<uint8_t> even = EvenGridAxis();
    std::vector<uint8_t> shortGrid = GridBlock(even);
    shortGrid.pop_back();
    struct {
        const char* what;
        std::vector<uint8_t> block;
        bool sized;
    } const cases[] = {
        {"count 31", GridBlock(std::vector<uint8_t>(even.begin(), even.begin() + 31)), false},
        {"count 33", GridBlock(even, 33), false},
        {"first breakpoint not 0", withAxis(even, 0, 1), false},
        {"last breakpoint not 255", withAxis(even, 31, 254), false},
        {"breakpoints repeat", withAxis(even, 5, 32), false},
        {"sized block shorter than its breakpoints", shortGrid, true},
        {"sized block without its count", {32}, true},
    };
    for (const auto& c : cases) {
        Fresh f(EngineMode(1, 4, 720, 720, 100));
        ASSERT_EQ(Feed(f.h, IdListBlock({1, 2}), &f.next), 0);
        // The error lines from the first step are in place, so the check after the refusal proves
        // that buffers of an earlier step are released too.
        ASSERT_FALSE(OwnsNoBlock(f.h));
        EXPECT_EQ(c.sized ? FeedSized(f.h, c.block, &f.next) : Feed(f.h, c.block, &f.next), 514) << c.what;
        EXPECT_TRUE(OwnsNoBlock(f.h)) << c.what;
        // The refusal comes before the record is switched to the instance's own buffer, so it
        // still refers to the source's table.
        EXPECT_EQ(f.h->lut.table, f.source.lut.table) << c.what;
        EXPECT_EQ(Feed(f.h, MatrixBlock(4, 4), &f.next), 768) << c.what;
    }
}

// HalftoneNew and the id list accept all these records; the table is checked only when the grid
// step is about to resample it. The code is 513 because the CmLut is at fault, whereas a bad grid
// block gives 514. The channel count has to match the method: with ink set 4, methods 1 and 3 need
// six and method 0 needs four.
TEST(HalftoneGridStep, RefusesAColourTableTheEnginesCannotRead) {
    struct {
        const char* what;
        int32_t method;
        void (*tweak)(CmLut&);
    } const cases[] = {
        {"no table", 3, [](CmLut& l) { l.table = nullptr; }},
        {"no table block", 3, [](CmLut& l) { l.tableBlock = nullptr; }},
        {"not cubic", 3, [](CmLut& l) { l.points2 = 31; }},
        {"too many points", 3, [](CmLut& l) { l.points0 = l.points1 = l.points2 = 33; }},
        {"one point", 1, [](CmLut& l) { l.points0 = l.points1 = l.points2 = 1; }},
        {"axis not increasing", 1, [](CmLut& l) { l.axis0[3] = l.axis0[2]; }},
        {"four channels for six planes", 3, [](CmLut& l) { l.channels = 4; }},
        {"six channels for four planes", 0, [](CmLut& l) { l.channels = 6; }},
        {"three channels for error diffusion", 1, [](CmLut& l) { l.channels = 3; }},
    };
    for (const auto& c : cases) {
        Fresh f(EngineMode(c.method, 4, 720, 720, 100), c.tweak);
        ASSERT_EQ(Feed(f.h, IdListBlock({1, 2}), &f.next), 0);
        EXPECT_EQ(Feed(f.h, GridBlock(EvenGridAxis()), &f.next), 513) << c.what;
        EXPECT_TRUE(OwnsNoBlock(f.h)) << c.what;
    }
}

TEST(HalftoneMatrixStep, ReadsTheMatrixAndBuildsTheTables) {
    Fresh f(EngineMode(1, 4, 720, 720, 100));
    ASSERT_EQ(Feed(f.h, IdListBlock({1, 2}), &f.next), 0);
    ASSERT_EQ(Feed(f.h, GridBlock(EvenGridAxis()), &f.next), 0);
    std::vector<uint16_t> values(64 * 32);
    // Falls from 65535 to 65535 - 31 * 2047 = 2078, so every cell differs, none wraps, and a
    // swapped or shifted cell shows.
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>(65535 - 31 * i);
    ASSERT_EQ(Feed(f.h, MatrixBlock(64, 32, values), &f.next), 0);
    EXPECT_EQ(f.next, -1);
    EXPECT_EQ(f.h->ready, 1);
    EXPECT_EQ(f.h->matrixWidth, 64);
    EXPECT_EQ(f.h->matrixHeight, 32);
    EXPECT_EQ(f.h->matrixCells, 2048);
    for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(DitherMatrix(f.h)[i], values[i]) << i;
    EXPECT_EQ(DotValueTable(f.h)[0], 637);
    // Level 255 counts every cell of the matrix, 64 * 32 = 2048.
    EXPECT_EQ(DotCountTable(f.h)[255], 2048);
    EXPECT_EQ(ThresholdTable(f.h)[0], 128);
    EXPECT_EQ(GridStepTable(f.h)[8].node, 1);     // breakpoint 8 of the grid resource
    EXPECT_EQ(GridStepTable(f.h)[252].node, 30);  // between 240 and 255
    // Level 252 lies 12 of 15 levels into its interval, and 12/15 of 64 is 51.2, in line with the
    // expected 51.
    EXPECT_EQ(GridStepTable(f.h)[252].weight, 51);
    const int32_t kernel[4] = {32, 9, 4, 2};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(f.h->kernelLevels[k], kernel[k]);
}

TEST(HalftoneMatrixStep, OnePlaneDitherCountsBySourceByte) {
    Fresh f(EngineMode(3, 0, 720, 720, 100), [](CmLut& lut) {
        // The inverted table keeps source byte and ink level apart; with an identity table, counts
        // indexed by either would look the same.
        for (int i = 0; i < 256; ++i) lut.grayToBlack[i] = static_cast<uint8_t>(255 - i);
    });
    ASSERT_EQ(Feed(f.h, IdListBlock({1, 2}), &f.next), 0);
    ASSERT_EQ(Feed(f.h, GridBlock(EvenGridAxis()), &f.next), 0);
    ASSERT_EQ(Feed(f.h, MatrixBlock(64, 64), &f.next), 0);
    // Source byte j has ink level 255 - j: white gets no dot, black all 4,096
    // cells, and byte 127 the count of level 128 (dot value 349).
    EXPECT_EQ(DotCountTable(f.h)[255], 0);
    EXPECT_EQ(DotCountTable(f.h)[127], 1502);
    EXPECT_EQ(DotCountTable(f.h)[0], 4096);
}

// A header side of 255 stands for 256, so {255, 128} makes 256 x 128 = 32,768 cells, while {255,
// 255} makes one more than a 16-bit count can hold. A zero side is refused as well. Refused
// headers leave the stored sides at 0.
TEST(HalftoneMatrixStep, HeaderSidesAndLimits) {
    struct {
        uint8_t w, h;
        int32_t rc, width, height;
    } const cases[] = {
        {255, 128, 0, 256, 128}, {64, 32, 0, 64, 32},
        {1, 1, 0, 1, 1},         {255, 255, 514, 0, 0},  // 65,536 cells: the dot counts would overflow
        {0, 16, 514, 0, 0},      {16, 0, 514, 0, 0},
    };
    for (const auto& c : cases) {
        Fresh f(EngineMode(3, 4, 720, 720, 100));
        ASSERT_EQ(Feed(f.h, IdListBlock({1, 2}), &f.next), 0);
        ASSERT_EQ(Feed(f.h, GridBlock(EvenGridAxis()), &f.next), 0);
        EXPECT_EQ(
            Feed(f.h, MatrixBlock(c.w, c.h, c.w == 0 || c.h == 0 ? std::vector<uint16_t>{1} : std::vector<uint16_t>{}),
                 &f.next),
            c.rc)
            << int{c.w} << "x" << int{c.h};
        EXPECT_EQ(f.next, -1);
        EXPECT_EQ(f.h->matrixWidth, c.width);
        EXPECT_EQ(f.h->matrixHeight, c.height);
        EXPECT_EQ(f.h->ready, c.rc == 0 ? 1 : 0);
    }
    // A sized block must hold all N values.
    Fresh f(EngineMode(3, 4, 720, 720, 100));
    ASSERT_EQ(Feed(f.h, IdListBlock({1, 2}), &f.next), 0);
    ASSERT_EQ(Feed(f.h, GridBlock(EvenGridAxis()), &f.next), 0);
    std::vector<uint8_t> matrix = MatrixBlock(8, 8);
    // Cuts the last of the 64 values in half, so the block is one byte short.
    matrix.pop_back();
    EXPECT_EQ(FeedSized(f.h, matrix, &f.next), 514);
    EXPECT_EQ(f.h->ready, 0);
}

// These refusals come after the matrix has been read and its tables built. Unlike a failed grid
// step, they release nothing: the buffers stay with the instance, ready stays 0, and the caller's
// HalftoneDelete has to free them.
TEST(HalftoneMatrixStep, UnservedResolutionOrDotSizeKeepsTheBlocksForDelete) {
    struct {
        int32_t method, x, y, dotSize, densityHigh;
        int32_t rc;
    } const cases[] = {
        {1, 360, 720, 250, 100, 513},                                // no kernel set for the pair, also for dither
        {3, 360, 720, 250, 100, 513}, {1, 720, 720, 300, 100, 768},  // no kernel set for the dot size, also for dither
        {3, 720, 720, 300, 100, 768}, {1, 720, 720, 250, 0, 768},    // a zero dot value at level 255
    };
    for (const auto& c : cases) {
        SequenceRun run;
        TestLut source(6, EvenGridAxis());
        // The dot size reaches the instance through densityLow and must be set before RunSequence,
        // which creates the instance from this record.
        source.lut.densityLow = c.dotSize;
        source.lut.densityHigh = c.densityHigh;
        const int64_t live = fault::LiveBlocks();
        run = RunSequence(EngineMode(c.method, 4, c.x, c.y, 100), source.lut);
        EXPECT_EQ(run.steps[0], 0);
        EXPECT_EQ(run.steps[1], 0);
        EXPECT_EQ(run.steps[2], c.rc) << c.x << "x" << c.y << " class " << c.dotSize;
        EXPECT_NE(run.instance->buffers[kSlotDitherMatrix].block, nullptr);
        EXPECT_NE(run.instance->buffers[kSlotDotValue].block, nullptr);
        EXPECT_EQ(run.instance->ready, 0);
        EXPECT_EQ(sontra52::HalftoneDelete(run.instance), 0);
        EXPECT_EQ(fault::LiveBlocks(), live);
    }
}

// Choosing the matrix id falls back to position 1 for a pair such as 360 x 720, so the grid step
// succeeds. The pair is refused only in the matrix step, which finds no kernels for it.
TEST(HalftoneSequence, NarrowXAsksForPositionOneAndHasNoKernels) {
    TestLut source(6, EvenGridAxis());
    const SequenceRun run = RunSequence(EngineMode(1, 4, 360, 720, 100), source.lut);
    EXPECT_EQ(run.steps[1], 0);
    EXPECT_EQ(run.instance->resourceIds[1], 200);
    EXPECT_EQ(run.steps[2], 513);
    EXPECT_EQ(sontra52::HalftoneDelete(run.instance), 0);
}

// A finished instance refuses further blocks with 768 and leaves next alone, but still counts each
// call.
TEST(HalftoneSequence, CallsAfterTheEndChangeOnlyTheCallCount) {
    TestLut source(6, EvenGridAxis());
    const SequenceRun run = RunSequence(EngineMode(3, 4, 720, 720, 100), source.lut);
    ASSERT_EQ(run.steps[2], 0);
    std::vector<uint8_t> before(sizeof(HalftoneInstance));
    std::memcpy(before.data(), run.instance, before.size());
    for (int32_t call = 4; call <= 5; ++call) {
        int32_t next = 99;
        EXPECT_EQ(Feed(run.instance, MatrixBlock(4, 4), &next), 768);
        EXPECT_EQ(next, 99);
        EXPECT_EQ(run.instance->resourceCount, call);
    }
    // Puts back the one field that may change, so that the rest can be compared byte for byte. The
    // comparison covers the instance itself, not the contents of the buffers it points to.
    run.instance->resourceCount = 3;
    EXPECT_EQ(std::memcmp(before.data(), run.instance, before.size()), 0);
    EXPECT_EQ(sontra52::HalftoneDelete(run.instance), 0);
}

TEST(HalftoneSequence, NullInstanceOrNextIsRefused) {
    int32_t next = 0;
    const std::vector<uint8_t> ids = IdListBlock({1});
    EXPECT_EQ(sontra52::HalftoneSetResource(nullptr, {ids.data(), kUnknownSize}, &next), 513);
    Fresh f(EngineMode(3, 0, 720, 720, 100));
    EXPECT_EQ(sontra52::HalftoneSetResource(f.h, {ids.data(), kUnknownSize}, nullptr), 513);
    // A null next is refused before the call is counted, unlike a call after the end of the
    // sequence, so the id list can still be fed as the first block.
    EXPECT_EQ(f.h->resourceCount, 0);
}

}  // namespace
}  // namespace sontra52

// The halftone sequence as a host drives it through the shipped library:
// colour matching first, then the three halftone blocks, then runs.
#include <gtest/gtest.h>

#include <vector>

#include "halftone_blocks.h"
#include "host_driver.h"
#include "sontra52.h"

namespace sontra52::testing {
namespace {

// Runs colour matching to its end, then takes a halftone instance through its blocks by hand.
// HalftoneNew gets the CmLut of a CmInstance, and the tests keep that instance alive until the
// halftone instance is deleted. The next value carries the id of the wanted block from call to
// call, and Halftone answers SONTRA52_ERR_SEQUENCE until the last block is in. The other tests
// break the chain with a malformed block or with a CmLut taken too early.
PrintMode Mode(int32_t method, int32_t inkSet, int32_t x, int32_t y) {
    PrintMode mode{};
    mode.halftoneMethod = method;
    mode.inkSet = inkSet;
    mode.sourceFormat = inkSet == 0 ? 0 : 1;
    mode.xResolution = x;
    mode.yResolution = y;
    mode.lineWidth = 64;
    return mode;
}

// A colour-matching instance that finished its sequence.
struct Matched {
    BlockStore store;
    CmInstance* cm = nullptr;
    explicit Matched(const PrintMode& mode) : store(StandardStore(mode, ChannelsFor(mode))) {
        int32_t next = 0;
        // Each successful call leaves the id of the wanted block in next, so the library sets the
        // order; a failing call ends the loop with its code still in rc.
        int32_t rc = CmNew(&settings, &mode, 0, &next, &cm);
        while (rc == SONTRA52_OK && next != SONTRA52_NO_MORE_RESOURCES) rc = CmSetResource(cm, store.Find(next), &next);
        // EXPECT and not ASSERT, because a failing ASSERT returns from the function in a way that
        // a constructor does not allow.
        EXPECT_EQ(rc, SONTRA52_OK);
    }
    ~Matched() { CmDelete(cm); }
    // Members are initialised before the constructor body runs, so CmNew sees zeroed settings
    // although they are declared last.
    ColorSettings settings{};
};

// Passes the block's real length along, which lets the library notice a block that ends too early.
int32_t Feed(HalftoneInstance* h, const std::vector<uint8_t>& block, int32_t* next) {
    return HalftoneSetResourceSized(h, block.data(), static_cast<uint32_t>(block.size()), next);
}

TEST(HalftoneSequence, AsksForTheIdListGridAndMatrixThenRuns) {
    const PrintMode modes[] = {
        Mode(3, 0, 720, 720),  Mode(0, 0, 720, 720), Mode(1, 0, 1440, 720), Mode(1, 0, 720, 360),  Mode(3, 3, 720, 720),
        Mode(3, 4, 1440, 720), Mode(0, 4, 720, 720), Mode(1, 4, 720, 720),  Mode(1, 4, 1440, 720), Mode(1, 3, 720, 360),
    };
    for (const PrintMode& mode : modes) {
        SCOPED_TRACE(::testing::Message() << "method " << mode.halftoneMethod << " ink set " << mode.inkSet << " "
                                          << mode.xResolution << "x" << mode.yResolution);
        Matched matched(mode);
        HalftoneInstance* h = nullptr;
        int32_t next = 0;
        ASSERT_EQ(HalftoneNew(&mode, CmGetLut(matched.cm), 0, &next, &h), SONTRA52_OK);
        // Ink set 0 has one plane; the others have four with method 0 and six with methods 1 and
        // 3.
        const int planes = mode.inkSet == 0 ? 1 : mode.halftoneMethod == 0 ? 4 : 6;
        const std::vector<uint8_t> source(3 * 64, 0);
        const std::vector<int32_t> asked = {20, 30, 40};
        // The run comes before the block in each pass, so it is tried with none, one and two of
        // the three blocks taken.
        for (int32_t id : asked) {
            std::vector<uint8_t> out(6 * 8, 0xA5);
            EXPECT_EQ(Halftone(h, source.data(), out.data(), 8, 0, 64, 0, 0, 0, 0, 0), SONTRA52_ERR_SEQUENCE);
            EXPECT_EQ(out, std::vector<uint8_t>(6 * 8, 0xA5));
            ASSERT_EQ(next, id);
            ASSERT_EQ(Feed(h, matched.store.blocks.at(id), &next), SONTRA52_OK);
        }
        EXPECT_EQ(next, SONTRA52_NO_MORE_RESOURCES);

        // A black line: the engine writes its planes and nothing beyond them.
        std::vector<uint8_t> out(6 * 8 + 1, 0xA5);
        EXPECT_EQ(Halftone(h, source.data(), out.data(), 8, 0, 64, 0, 0, 0, 0, 0), SONTRA52_OK);
        // The extra byte keeps this index valid for six planes, byte 48 of 49; one plane looks at
        // byte 8 and four planes at byte 32.
        EXPECT_EQ(out[static_cast<size_t>(8 * planes)], 0xA5);

        // A value that is no block id here, so an unchanged 99 shows that the refused call left
        // next alone.
        next = 99;
        EXPECT_EQ(Feed(h, matched.store.blocks.at(40), &next), SONTRA52_ERR_SEQUENCE);
        EXPECT_EQ(next, 99);
        EXPECT_EQ(HalftoneDelete(h), SONTRA52_OK);
    }
}

TEST(HalftoneSequence, MalformedSizedBlocksEndTheSequence) {
    const PrintMode mode = Mode(1, 4, 720, 720);
    Matched matched(mode);
    const std::vector<uint8_t> idsWithoutEnd = IdListBlock({30, 40}, false);
    std::vector<uint8_t> gridWith31 = GridBlock(EvenGridAxis());
    // Changes the count alone; the block keeps its length.
    gridWith31[0] = 31;
    std::vector<uint8_t> shortMatrix = MatrixBlock(32, 16);
    shortMatrix.resize(shortMatrix.size() - 2);
    const std::vector<uint8_t>& ids = matched.store.blocks.at(20);
    const std::vector<uint8_t>& grid = matched.store.blocks.at(30);
    struct {
        const char* what;
        std::vector<const std::vector<uint8_t>*> blocks;  // the last one is refused
        int32_t rc;
    } const cases[] = {
        {"id list without its end word", {&idsWithoutEnd}, SONTRA52_ERR_ARG2},
        {"grid count 31", {&ids, &gridWith31}, SONTRA52_ERR_ARG2},
        {"matrix shorter than its header says", {&ids, &grid, &shortMatrix}, SONTRA52_ERR_ARG2},
    };
    for (const auto& c : cases) {
        HalftoneInstance* h = nullptr;
        int32_t next = 0;
        ASSERT_EQ(HalftoneNew(&mode, CmGetLut(matched.cm), 0, &next, &h), SONTRA52_OK);
        // Writing k + 1 on the left avoids an unsigned size minus one; with a single block the
        // loop does not run and only the refused Feed follows.
        for (size_t k = 0; k + 1 < c.blocks.size(); ++k) ASSERT_EQ(Feed(h, *c.blocks[k], &next), SONTRA52_OK);
        // In the matrix case block 40 is the one asked for, so the Feed after this shows that even
        // a good matrix cannot replace a refused one.
        EXPECT_EQ(Feed(h, *c.blocks.back(), &next), c.rc) << c.what;
        // Nothing goes on after a refusal, and no run is accepted.
        EXPECT_EQ(Feed(h, matched.store.blocks.at(40), &next), SONTRA52_ERR_SEQUENCE) << c.what;
        const std::vector<uint8_t> source(3 * 64, 0);
        std::vector<uint8_t> out(6 * 8, 0);
        EXPECT_EQ(Halftone(h, source.data(), out.data(), 8, 0, 64, 0, 0, 0, 0, 0), SONTRA52_ERR_SEQUENCE) << c.what;
        EXPECT_EQ(HalftoneDelete(h), SONTRA52_OK);
    }
}

TEST(HalftoneSequence, CmLutTakenBeforeColourMatchingEndedIsRefused) {
    const PrintMode mode = Mode(3, 4, 720, 720);
    const BlockStore store = StandardStore(mode, 6);
    ColorSettings settings{};
    CmInstance* cm = nullptr;
    int32_t next = 0;
    ASSERT_EQ(CmNew(&settings, &mode, 0, &next, &cm), SONTRA52_OK);
    HalftoneInstance* h = nullptr;
    ASSERT_EQ(HalftoneNew(&mode, CmGetLut(cm), 0, &next, &h), SONTRA52_OK);
    EXPECT_EQ(next, 0);  // no halftone id yet
    // The test picks id 20 itself, since next is still 0; the id list is taken and the refusal
    // comes only with the grid.
    ASSERT_EQ(HalftoneSetResource(h, store.Find(20), &next), SONTRA52_OK);
    EXPECT_EQ(HalftoneSetResource(h, store.Find(30), &next), SONTRA52_ERR_ARG1);  // the CmLut has no grid
    EXPECT_EQ(HalftoneDelete(h), SONTRA52_OK);
    EXPECT_EQ(CmDelete(cm), SONTRA52_OK);
}

}  // namespace
}  // namespace sontra52::testing

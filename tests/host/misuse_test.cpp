// Calls out of order: each returns its documented code and nothing crashes.
#include <gtest/gtest.h>

#include <vector>

#include "host_driver.h"

namespace sontra52::testing {
namespace {

// Brings colour-matching and halftone instances into states where a call must be refused: sequence
// finished, broken or incomplete, source format not fitting, or arguments null. Marker values such
// as 12345 in next and 0xA5 in the planes show whether a refused call wrote anything. OpenPair
// supplies a finished colour match where a test needs one; elsewhere the test calls CmNew itself
// and deletes the halftone instance before the CmInstance whose table it was given.
PrintMode Mode(int32_t method, int32_t inkSet) {
    PrintMode mode{};
    mode.halftoneMethod = method;
    mode.inkSet = inkSet;
    mode.sourceFormat = inkSet == 0 ? 0 : 1;
    mode.xResolution = 720;
    mode.yResolution = 720;
    mode.lineWidth = 64;
    return mode;
}

TEST(Misuse, ColourMatchingAfterTheEndOrAFailureAnswers768) {
    const PrintMode mode = Mode(3, 0);
    const BlockStore store = StandardStore(mode, 1);
    HostPair pair;
    OpenPair(store, ColorSettings{}, mode, &pair);
    ASSERT_EQ(pair.result, SONTRA52_OK);
    int32_t next = 12345;
    EXPECT_EQ(CmSetResource(pair.cm, store.Find(10), &next), SONTRA52_ERR_SEQUENCE);
    EXPECT_EQ(next, 12345);

    // A profile index with no matching record ends the sequence.
    CmInstance* cm = nullptr;
    ColorSettings settings{};
    // The index block itself is good; it just holds no record for this medium, so the refusal
    // comes from the lookup.
    settings.mediaType = 7;
    ASSERT_EQ(CmNew(&settings, &mode, 0, &next, &cm), SONTRA52_OK);
    EXPECT_EQ(CmSetResource(cm, store.Find(0), &next), SONTRA52_ERR_SEQUENCE);
    // CmNew had replaced 12345 with 0, the id of the index. After the failure next still names
    // that block, so a host has to stop on the result code and not on next.
    EXPECT_EQ(next, 0);
    EXPECT_EQ(CmSetResource(cm, store.Find(10), &next), SONTRA52_ERR_SEQUENCE);
    EXPECT_EQ(CmDelete(cm), SONTRA52_OK);
}

TEST(Misuse, HalftoneBeforeTheSequenceEndedWritesNothing) {
    const PrintMode mode = Mode(3, 0);
    const BlockStore store = StandardStore(mode, 1);
    HostPair pair;
    OpenPair(store, ColorSettings{}, mode, &pair);
    ASSERT_EQ(pair.result, SONTRA52_OK);

    // A second halftone instance on the finished table of the pair, because the pair's own one
    // already has its blocks.
    HalftoneInstance* ht = nullptr;
    int32_t next = 0;
    ASSERT_EQ(HalftoneNew(&mode, CmGetLut(pair.cm), 0, &next, &ht), SONTRA52_OK);
    std::vector<uint8_t> source(64, 0), plane(8, 0xA5);
    // The run is checked before each block, so step 0 means no block taken and step 2 means that
    // only the matrix is still to come.
    for (int step = 0; step < 3; ++step) {
        EXPECT_EQ(Halftone(ht, source.data(), plane.data(), 8, 0, 64, 0, 0, 0, 0, 0), SONTRA52_ERR_SEQUENCE);
        EXPECT_EQ(plane, std::vector<uint8_t>(8, 0xA5)) << "after step " << step;
        ASSERT_EQ(HalftoneSetResource(ht, store.Find(next), &next), SONTRA52_OK);
    }
    EXPECT_EQ(next, SONTRA52_NO_MORE_RESOURCES);
    // The arguments are the same as in the refused runs; only the finished sequence makes the
    // difference.
    EXPECT_EQ(Halftone(ht, source.data(), plane.data(), 8, 0, 64, 0, 0, 0, 0, 0), SONTRA52_OK);
    EXPECT_EQ(HalftoneSetResource(ht, store.Find(40), &next), SONTRA52_ERR_SEQUENCE);
    EXPECT_EQ(HalftoneDelete(ht), SONTRA52_OK);
}

TEST(Misuse, DeleteInEveryStateReleasesTheInstance) {
    // Stop each family after k resources, for every k, and delete; the leak
    // check of the sanitizer build sees anything left behind.
    for (const PrintMode& mode : {Mode(3, 0), Mode(1, 4), Mode(0, 4)}) {
        const BlockStore store = StandardStore(mode, ChannelsFor(mode));
        // The count runs across both families. In the gray mode colour matching takes two blocks
        // and halftoning three, so 2 stops before a halftone instance exists, 3 leaves one with
        // just its id list, and 5 completes both.
        for (int stopAfter = 0; stopAfter <= 5; ++stopAfter) {
            CmInstance* cm = nullptr;
            HalftoneInstance* ht = nullptr;
            int32_t next = 0;
            ColorSettings settings{};
            ASSERT_EQ(CmNew(&settings, &mode, 0, &next, &cm), SONTRA52_OK);
            int taken = 0;
            // The limit is tested first, so the call in the last condition never feeds a block
            // beyond stopAfter.
            while (taken < stopAfter && next != SONTRA52_NO_MORE_RESOURCES &&
                   CmSetResource(cm, store.Find(next), &next) == SONTRA52_OK) {
                ++taken;
            }
            // Still being below the limit means that colour matching ended by itself, and only
            // then is its table handed on.
            if (taken < stopAfter && next == SONTRA52_NO_MORE_RESOURCES &&
                HalftoneNew(&mode, CmGetLut(cm), 0, &next, &ht) == SONTRA52_OK) {
                while (taken < stopAfter && next != SONTRA52_NO_MORE_RESOURCES &&
                       HalftoneSetResource(ht, store.Find(next), &next) == SONTRA52_OK) {
                    ++taken;
                }
            }
            // Tests the pointer and not the result code, because HalftoneNew can refuse its
            // arguments and still hand out an instance that has to be deleted.
            if (ht != nullptr) {
                EXPECT_EQ(HalftoneDelete(ht), SONTRA52_OK);
            }
            EXPECT_EQ(CmDelete(cm), SONTRA52_OK);
        }
    }
}

TEST(Misuse, HalftoneOnTheTableOfAnUnfinishedColourMatchRefusesTheGrid) {
    const PrintMode mode = Mode(1, 4);
    const BlockStore store = StandardStore(mode, 6);
    CmInstance* cm = nullptr;
    int32_t next = 0;
    ColorSettings settings{};
    ASSERT_EQ(CmNew(&settings, &mode, 0, &next, &cm), SONTRA52_OK);
    ASSERT_EQ(CmSetResource(cm, store.Find(0), &next), SONTRA52_OK);  // the table has not come yet

    HalftoneInstance* ht = nullptr;
    // An unfinished table does not stop HalftoneNew or the id list; the refusal waits for the
    // grid, block 30.
    ASSERT_EQ(HalftoneNew(&mode, CmGetLut(cm), 0, &next, &ht), SONTRA52_OK);
    EXPECT_EQ(HalftoneSetResource(ht, store.Find(20), &next), SONTRA52_OK);
    EXPECT_EQ(HalftoneSetResource(ht, store.Find(30), &next), SONTRA52_ERR_ARG1);
    std::vector<uint8_t> source(64 * 3, 0), planes(6 * 8, 0);
    EXPECT_EQ(Halftone(ht, source.data(), planes.data(), 8, 0, 64, 0, 0, 0, 0, 0), SONTRA52_ERR_SEQUENCE);
    EXPECT_EQ(HalftoneDelete(ht), SONTRA52_OK);
    EXPECT_EQ(CmDelete(cm), SONTRA52_OK);
}

TEST(Misuse, AnInstanceRefusedForItsSourceFormatTakesNoBlockAndWritesNoDot) {
    struct {
        int32_t method, inkSet, x, y;
    } const modes[] = {
        {3, 0, 720, 720},  {0, 0, 720, 720}, {1, 0, 720, 720}, {1, 0, 1440, 720}, {3, 3, 720, 720},
        {3, 4, 1440, 720}, {0, 4, 720, 720}, {1, 4, 720, 720}, {1, 4, 1440, 720},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(::testing::Message()
                     << "method " << m.method << " ink set " << m.inkSet << " " << m.x << "x" << m.y);
        PrintMode mode = Mode(m.method, m.inkSet);
        mode.xResolution = m.x;
        mode.yResolution = m.y;
        const BlockStore store = StandardStore(mode, ChannelsFor(mode));
        HostPair pair;
        // Opening a pair with the proper source format first shows that the mode and its blocks
        // are good, so the refusal below can only come from the changed field.
        OpenPair(store, ColorSettings{}, mode, &pair);
        ASSERT_EQ(pair.result, SONTRA52_OK);

        PrintMode refused = mode;
        refused.sourceFormat = mode.sourceFormat == 0 ? 1 : 0;
        HalftoneInstance* ht = nullptr;
        int32_t next = 0;
        ASSERT_EQ(HalftoneNew(&refused, CmGetLut(pair.cm), 0, &next, &ht), SONTRA52_ERR_ARG1);
        // Despite the error code the caller owns an instance and must delete it.
        ASSERT_NE(ht, nullptr);
        for (int32_t id : {20, 30, 40}) {
            // Set again for each block, so that every refused call is checked for leaving next
            // alone.
            next = 12345;
            EXPECT_EQ(HalftoneSetResource(ht, store.Find(id), &next), SONTRA52_ERR_SEQUENCE) << "block " << id;
            EXPECT_EQ(next, 12345) << "block " << id;
        }
        std::vector<uint8_t> source(64 * 3, 0), planes(6 * 8, 0xA5);
        EXPECT_EQ(Halftone(ht, source.data(), planes.data(), 8, 0, 64, 0, 0, 0, 0, 0), SONTRA52_ERR_SEQUENCE);
        EXPECT_EQ(planes, std::vector<uint8_t>(6 * 8, 0xA5));
        EXPECT_EQ(HalftoneDelete(ht), SONTRA52_OK);
    }
}

TEST(Misuse, NullArgumentsAreRefused) {
    int32_t next = 7;
    CmInstance* cm = nullptr;
    PrintMode mode = Mode(3, 0);
    EXPECT_EQ(CmNew(nullptr, &mode, 0, &next, &cm), SONTRA52_ERR_ARG1);
    // Even a refused CmNew resets next, here from 7 to 0.
    EXPECT_EQ(next, 0);
    EXPECT_EQ(CmDelete(nullptr), SONTRA52_OK);
    HalftoneInstance* ht = nullptr;
    EXPECT_EQ(HalftoneNew(&mode, nullptr, 0, &next, &ht), SONTRA52_ERR_ARG2);
    EXPECT_EQ(HalftoneNew(nullptr, nullptr, 0, &next, &ht), SONTRA52_ERR_ARG1);
    // The table is null here too, yet the answer names argument 3: the reserved value is checked
    // before the table, just as the call above shows the mode checked before it.
    EXPECT_EQ(HalftoneNew(&mode, nullptr, 1, &next, &ht), SONTRA52_ERR_ARG3);
}

}  // namespace
}  // namespace sontra52::testing

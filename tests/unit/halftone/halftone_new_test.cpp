/*
 * Drives HalftoneNew and, where it hands out an instance, HalftoneDelete, checking return codes,
 * out-parameters and leaked blocks. Out-parameters are often preset to recognisable values, so
 * that a write on a refused call shows. The leak checks take fault::LiveBlocks() once the source
 * table exists and compare against it after each call or after the delete. The cases run from
 * refusals that allocate nothing, through a full copy of both records, to a refusal that still
 * hands over an instance and to injected allocation and lock failures.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "halftone/halftone_instance.h"
#include "halftone_test_support.h"
#include "mem/fault_seam.h"

namespace sontra52 {
namespace {

using testing::EngineMode;
using testing::TestLut;

// Compared as a pointer value but never dereferenced; unlike null, it also reveals a call that
// writes null to the out-parameter.
constexpr uintptr_t kUntouched = 0x5A5A;

// The first row has every argument wrong and still expects 515, which fixes the reserved check
// ahead of the null checks. Each later row spoils a single thing, so its code belongs to that
// thing alone: a missing CmLut gives 514, the others 513.
TEST(HalftoneNew, RefusesBadArgumentsInOrderWithoutAllocating) {
    TestLut source(6, {0, 255});
    const PrintMode good = EngineMode(3, 4, 720, 720, 100);
    auto with = [&](int32_t method, int32_t inkSet) {
        PrintMode m = good;
        m.halftoneMethod = method;
        m.inkSet = inkSet;
        return m;
    };
    const PrintMode inkSet1 = with(3, 1), inkSet2 = with(3, 2), method2 = with(2, 4), twoLevelInkSet3 = with(0, 3);
    int32_t next = 12345;
    auto* kept = reinterpret_cast<HalftoneInstance*>(kUntouched);
    HalftoneInstance* instance = kept;
    struct {
        const char* what;
        const PrintMode* mode;
        const CmLut* lut;
        int32_t reserved;
        int32_t* next;
        HalftoneInstance** instance;
        int32_t rc;
    } const cases[] = {
        {"reserved before all else", nullptr, nullptr, 1, nullptr, nullptr, 515},
        {"no print mode", nullptr, &source.lut, 0, &next, &instance, 513},
        {"no CmLut", &good, nullptr, 0, &next, &instance, 514},
        {"no next", &good, &source.lut, 0, nullptr, &instance, 513},
        {"no instance out-parameter", &good, &source.lut, 0, &next, nullptr, 513},
        {"ink set 1", &inkSet1, &source.lut, 0, &next, &instance, 513},
        {"ink set 2", &inkSet2, &source.lut, 0, &next, &instance, 513},
        {"method 2", &method2, &source.lut, 0, &next, &instance, 513},
        {"ink set 3 two-level", &twoLevelInkSet3, &source.lut, 0, &next, &instance, 513},
    };
    const int64_t live = fault::LiveBlocks();
    for (const auto& c : cases) {
        EXPECT_EQ(sontra52::HalftoneNew(c.mode, c.lut, c.reserved, c.next, c.instance), c.rc) << c.what;
        EXPECT_EQ(fault::LiveBlocks(), live) << c.what;
        EXPECT_EQ(next, 12345) << c.what;
        EXPECT_EQ(instance, kept) << c.what;
    }
}

TEST(HalftoneNew, CopiesBothRecordsAndAsksForTheHalftoneId) {
    TestLut source(6, {0, 255});
    source.lut.halftoneId = 777;
    const PrintMode mode = EngineMode(1, 4, 1440, 720, 5000, -1);
    int32_t next = 0;
    HalftoneInstance* h = nullptr;
    ASSERT_EQ(sontra52::HalftoneNew(&mode, &source.lut, 0, &next, &h), 0);
    EXPECT_EQ(next, 777);
    // memcmp covers any padding as well, so this expects the record to arrive byte for byte.
    EXPECT_EQ(std::memcmp(&h->printMode, &mode, sizeof mode), 0);
    EXPECT_EQ(std::memcmp(&h->lut, &source.lut, sizeof(CmLut)), 0);
    EXPECT_EQ(h->resourceCount, 0);
    EXPECT_EQ(h->history.prevRow, 0u);
    EXPECT_EQ(h->history.prevEnd, 0u);
    EXPECT_EQ(h->ready, 0);
    EXPECT_EQ(h->selfBlock, static_cast<void*>(h));
    EXPECT_EQ(sontra52::HalftoneDelete(h), 0);
}

// Here 513 does not mean that nothing was made: next and the instance are already set when the
// mismatch is reported. A caller must therefore delete the instance despite the error.
TEST(HalftoneNew, DisagreeingSourceFormatAndInkSetLeaveAnInstanceToDelete) {
    TestLut source(6, {0, 255});
    const int64_t live = fault::LiveBlocks();
    for (const auto& [sourceFormat, inkSet] : {std::pair{0, 4}, std::pair{1, 0}}) {
        PrintMode mode = EngineMode(3, inkSet, 720, 720, 100);
        mode.sourceFormat = sourceFormat;
        int32_t next = 0;
        HalftoneInstance* h = nullptr;
        EXPECT_EQ(sontra52::HalftoneNew(&mode, &source.lut, 0, &next, &h), 513);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(next, source.lut.halftoneId);
        EXPECT_EQ(sontra52::HalftoneDelete(h), 0);
        EXPECT_EQ(fault::LiveBlocks(), live);
    }
}

TEST(HalftoneNew, AllocationFailuresLeaveNothing) {
    TestLut source(6, {0, 255});
    const PrintMode mode = EngineMode(3, 0, 720, 720, 100);
    const int64_t live = fault::LiveBlocks();
    // The lock comes after the allocation, so with 258 the block already exists and has to be
    // freed again before HalftoneNew returns; the live count checks that.
    for (const auto& [op, rc] : {std::pair{fault::Operation::Alloc, 257}, std::pair{fault::Operation::Lock, 258}}) {
        int32_t next = 0;
        auto* kept = reinterpret_cast<HalftoneInstance*>(kUntouched);
        HalftoneInstance* h = kept;
        fault::Arm(op, 1);
        EXPECT_EQ(sontra52::HalftoneNew(&mode, &source.lut, 0, &next, &h), rc);
        fault::Disarm();
        EXPECT_EQ(h, kept);
        EXPECT_EQ(fault::LiveBlocks(), live);
    }
}

}  // namespace
}  // namespace sontra52

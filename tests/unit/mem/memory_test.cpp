#include "mem/memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "mem/fault_seam.h"

namespace sontra52 {
namespace {

using fault::Operation;

TEST(Memory, ZeroFilledBlockReadsZero) {
    Block block;
    void* address;
    ASSERT_EQ(ObtainBlock(1000, true, &block, &address), 0);
    EXPECT_EQ(block, address);
    const auto* bytes = static_cast<const unsigned char*>(address);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(bytes[i], 0) << i;
    ReleaseBlock(block);
}

TEST(Memory, FailuresMapToCodesAndLeaveNothing) {
    const int64_t live = fault::LiveBlocks();
    Block block;
    void* address;

    fault::Arm(Operation::Alloc, 1);
    EXPECT_EQ(ObtainBlock(8000, true, &block, &address), SONTRA52_ERR_ALLOC);
    EXPECT_EQ(block, nullptr);

    fault::Arm(Operation::Lock, 1);
    EXPECT_EQ(ObtainBlock(16, false, &block, &address), SONTRA52_ERR_LOCK);
    EXPECT_EQ(address, nullptr);
    fault::Disarm();

    EXPECT_EQ(fault::LiveBlocks(), live);
}

TEST(Memory, AllocFailureIsReportedWithSize) {
    testing::internal::CaptureStderr();
    fault::Arm(Operation::Alloc, 1);
    EXPECT_EQ(MemAlloc(8000, 1), nullptr);
    fault::Disarm();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Alloc: size = 8000\n");
}

TEST(Memory, LockIsTheAddressAndReleaseSucceeds) {
    const int64_t live = fault::LiveBlocks();
    // Size 0 goes to the system unchanged and its answer decides: the C heap
    // answers with a block, Windows with a discarded one that cannot be locked.
#ifdef _WIN32
    testing::internal::CaptureStderr();
    EXPECT_EQ(MemAlloc(0, 1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Alloc: size = 0\n");
    for (uint32_t size : {1u, 4096u}) {
#else
    for (uint32_t size : {0u, 1u, 4096u}) {
#endif
        Block block = MemAlloc(size, 1);
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(MemLock(block), block);
        EXPECT_EQ(MemUnlock(block), 0);
        EXPECT_EQ(fault::LiveBlocks(), live + 1);
        EXPECT_EQ(MemFree(block), 0);
        EXPECT_EQ(fault::LiveBlocks(), live);
    }
}

TEST(ResourceTableLookup, FirstMatchWinsAndEmptyTablesYieldNull) {
    static const int a = 1, b = 2, c = 3;
    struct {
        int32_t count;
        ResourceEntry entries[3];
    } table = {3, {{1, &a}, {256, &b}, {1, &c}}};
    const auto* t = reinterpret_cast<const ResourceTable*>(&table);
    EXPECT_EQ(ResourceLookup(t, 1), &a);
    EXPECT_EQ(ResourceLookup(t, 256), &b);
    EXPECT_EQ(ResourceLookup(t, 512), nullptr);
    EXPECT_EQ(ResourceLookup(nullptr, 1), nullptr);
    table.count = 0;
    EXPECT_EQ(ResourceLookup(t, 1), nullptr);
    table.count = -3;
    EXPECT_EQ(ResourceLookup(t, 1), nullptr);
}

}  // namespace
}  // namespace sontra52

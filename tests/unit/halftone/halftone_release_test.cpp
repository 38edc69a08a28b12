// Release of a halftone instance under failing unlocks and frees, and the
// whole sequence under failing allocations: nothing may stay behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "halftone/halftone_instance.h"
#include "halftone/slot_blocks.h"
#include "halftone_test_support.h"
#include "mem/fault_seam.h"

namespace sontra52 {
namespace {

using fault::Operation;
using testing::EngineMode;
using testing::EvenGridAxis;
using testing::RunSequence;
using testing::SequenceBlocks;
using testing::SequenceRun;
using testing::TestLut;

struct Job {
    const char* name;
    PrintMode mode;
};

// Gray and colour dither, gray and colour error diffusion with shared and
// with separate error lines.
const Job kJobs[] = {
    {"gray dither", EngineMode(3, 0, 720, 720, 1000)},
    {"two-level gray dither", EngineMode(0, 0, 720, 720, 1000)},
    {"colour dither", EngineMode(3, 4, 720, 720, 1000)},
    {"two-level colour dither", EngineMode(0, 4, 720, 720, 1000)},
    {"gray error diffusion", EngineMode(1, 0, 1440, 720, 1000)},
    {"colour error diffusion, shared lines", EngineMode(1, 4, 720, 360, 1000)},
    {"colour error diffusion, separate lines", EngineMode(1, 4, 720, 720, 9000)},
};

// Counts slots by block, not by address: a second error line that shares the first one's block has
// an address but no block of its own, and must not be counted as something to unlock or free.
int32_t OwnedBlocks(const HalftoneInstance* h) {
    int32_t n = 0;
    for (const BufferSlot& s : h->buffers) n += s.block != nullptr ? 1 : 0;
    return n;
}

// Release unlocks each owned block and then the instance, so failing the k-th unlock for k up to
// that total stops the delete at every possible place. Each stop returns 259 and must leave an
// instance that a second delete can finish.
TEST(HalftoneRelease, FailedUnlockStopsAndASecondDeleteFinishes) {
    for (const Job& job : kJobs) {
        TestLut source(testing::ChannelsFor(job.mode), EvenGridAxis());
        const int64_t live = fault::LiveBlocks();
        // This instance serves to count the blocks and stays alive through the loop, so it has to
        // be deleted before the live count is compared.
        const SequenceRun run = RunSequence(job.mode, source.lut);
        ASSERT_EQ(run.steps[2], 0) << job.name;
        const int32_t blocks = OwnedBlocks(run.instance) + 1;  // and the instance
        for (int32_t k = 1; k <= blocks; ++k) {
            const SequenceRun again = RunSequence(job.mode, source.lut);
            fault::Arm(Operation::Unlock, static_cast<uint32_t>(k));
            EXPECT_EQ(sontra52::HalftoneDelete(again.instance), 259) << job.name << " unlock " << k;
            fault::Disarm();
            // Reading the instance after the failed delete is valid because a failed unlock, even
            // of the instance's own block, leaves it allocated.
            EXPECT_EQ(again.instance->ready, 0);
            EXPECT_EQ(sontra52::HalftoneDelete(again.instance), 0) << job.name << " unlock " << k;
        }
        EXPECT_EQ(sontra52::HalftoneDelete(run.instance), 0);
        EXPECT_EQ(fault::LiveBlocks(), live) << job.name;
    }
}

// Unlike a failed unlock, a failed free does not stop the release: the remaining buffers are still
// freed and 260 is returned at the end. The instance is kept while a buffer is left, since its
// slot is the only record of that block.
TEST(HalftoneRelease, FailedFreeGoesOnAndIsRetriedByTheNextDelete) {
    for (const Job& job : kJobs) {
        TestLut source(testing::ChannelsFor(job.mode), EvenGridAxis());
        const int64_t live = fault::LiveBlocks();
        const SequenceRun probe = RunSequence(job.mode, source.lut);
        const int32_t buffers = OwnedBlocks(probe.instance);
        ASSERT_EQ(sontra52::HalftoneDelete(probe.instance), 0);
        // Buffers are freed before the instance, so k from 1 to buffers hits a buffer and k =
        // buffers + 1 hits the instance itself. With five buffers, k = 5 leaves one buffer and the
        // instance (live + 2), while k = 6 leaves the instance alone (live + 1).
        for (int32_t k = 1; k <= buffers + 1; ++k) {
            const SequenceRun run = RunSequence(job.mode, source.lut);
            fault::Arm(Operation::Free, static_cast<uint32_t>(k));
            EXPECT_EQ(sontra52::HalftoneDelete(run.instance), 260) << job.name << " free " << k;
            fault::Disarm();
            // Every other buffer went; the one that failed and the instance stay.
            if (k <= buffers) {
                EXPECT_EQ(OwnedBlocks(run.instance), 1) << job.name << " free " << k;
                EXPECT_EQ(fault::LiveBlocks(), live + 2) << job.name << " free " << k;
            } else {
                EXPECT_EQ(fault::LiveBlocks(), live + 1) << job.name << " free " << k;
            }
            EXPECT_EQ(sontra52::HalftoneDelete(run.instance), 0) << job.name << " free " << k;
            EXPECT_EQ(fault::LiveBlocks(), live) << job.name << " free " << k;
        }
    }
}

// The second release finds every slot empty and returns 0. lut.table must be cleared along with
// the slots, because after the grid step it points into one of the released buffers.
TEST(HalftoneRelease, ReleasingTwiceIsHarmlessAndClearsTheViews) {
    TestLut source(6, EvenGridAxis());
    const SequenceRun run = RunSequence(EngineMode(1, 4, 720, 720, 100), source.lut);
    ASSERT_EQ(run.steps[2], 0);
    EXPECT_EQ(ReleaseBuffers(run.instance), 0);
    EXPECT_EQ(ReleaseBuffers(run.instance), 0);
    for (const BufferSlot& s : run.instance->buffers) {
        EXPECT_EQ(s.block, nullptr);
        EXPECT_EQ(s.address, nullptr);
    }
    EXPECT_EQ(run.instance->lut.table, nullptr);
    EXPECT_EQ(run.instance->ready, 0);
    EXPECT_EQ(sontra52::HalftoneDelete(run.instance), 0);
    EXPECT_EQ(sontra52::HalftoneDelete(nullptr), 0);
}

// Fails the k-th allocation (or lock) for every k the sequence reaches: the
// failing call reports it, the calls before succeed, and HalftoneDelete
// leaves nothing behind.
TEST(HalftoneAllocationSweep, EveryFailureIsReportedAndReleasable) {
    for (const Job& job : kJobs) {
        TestLut source(testing::ChannelsFor(job.mode), EvenGridAxis());
        for (const auto& [op, code] : {std::pair{Operation::Alloc, 257}, std::pair{Operation::Lock, 258}}) {
            bool reachedTheEnd = false;
            // The number of allocations or locks in a job is not written down here; k rises until
            // the armed call is no longer reached, and that round must succeed completely.
            for (uint32_t k = 1; !reachedTheEnd; ++k) {
                // Ends the sweep if the sequence never gets through; it allows a job at most 18
                // calls of one kind, since the clean round needs one more k.
                ASSERT_LT(k, 20u) << job.name;
                const int64_t live = fault::LiveBlocks();
                ::testing::internal::CaptureStderr();  // the allocation-failure report
                fault::Arm(op, k);
                const SequenceRun run = RunSequence(job.mode, source.lut);
                // Tells whether the armed call was reached at all, which decides between the clean
                // round and the two failure branches below.
                const bool hit = fault::Calls(op) >= k;
                fault::Disarm();
                ::testing::internal::GetCapturedStderr();
                SCOPED_TRACE(::testing::Message() << job.name << (op == Operation::Alloc ? " alloc " : " lock ") << k);
                if (!hit) {
                    reachedTheEnd = true;
                    EXPECT_EQ(run.steps[2], 0);
                    EXPECT_EQ(run.instance->ready, 1);
                } else if (run.created != 0) {
                    // The failure fell into HalftoneNew itself, as k = 1 does, so there is no
                    // instance and no step to examine.
                    EXPECT_EQ(run.created, code);
                    EXPECT_EQ(run.instance, nullptr);
                } else {
                    // Only the first non-zero result is the injected failure; results after it may
                    // carry other codes, so they are not compared.
                    const int32_t* failed =
                        std::find_if(std::begin(run.steps), std::end(run.steps), [](int32_t rc) { return rc != 0; });
                    ASSERT_NE(failed, std::end(run.steps));
                    EXPECT_EQ(*failed, code);
                    EXPECT_EQ(OwnedBlocks(run.instance), 0);  // the failing step released all
                    EXPECT_EQ(run.instance->ready, 0);
                }
                if (run.instance != nullptr) {
                    EXPECT_EQ(sontra52::HalftoneDelete(run.instance), 0);
                }
                EXPECT_EQ(fault::LiveBlocks(), live);
            }
        }
    }
}

}  // namespace
}  // namespace sontra52

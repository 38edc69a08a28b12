// How -j threads are shared among jobs: all threads in use, none idle while a
// job could take it, and no job more than one thread ahead of another.
#include "common/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace sontra52::tools {
namespace {

TEST(ThreadShares, EveryThreadIsUsedAndSharesDifferByOneAtMost) {
    for (int threads = 1; threads <= 20; ++threads) {
        for (size_t jobs = 1; jobs <= 10; ++jobs) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(jobs) + " jobs");
            const int atOnce = JobsAtOnce(threads, jobs);
            EXPECT_EQ(static_cast<size_t>(atOnce), std::min(static_cast<size_t>(threads), jobs));
            int used = 0;
            int least = threads;
            int most = 0;
            for (size_t job = 0; job < static_cast<size_t>(atOnce); ++job) {
                const int share = ThreadsOfJob(threads, jobs, job);
                used += share;
                least = std::min(least, share);
                most = std::max(most, share);
            }
            EXPECT_EQ(used, threads);
            EXPECT_GE(least, 1);
            EXPECT_LE(most - least, 1);
        }
    }
}

}  // namespace
}  // namespace sontra52::tools

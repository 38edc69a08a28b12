/*
 * Hands out job numbers from one shared atomic counter, so a thread that finishes early takes the
 * next job, and the caller waits for all of them. The two sizing functions split a thread budget
 * between jobs.
 */
#include "common/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace sontra52::tools {

void RunParallel(int workers, size_t count, const std::function<void(size_t job, int worker)>& work) {
    if (workers < 1) workers = 1;
    // With no jobs, workers becomes 0 and the loop on the caller's thread ends at once.
    if (static_cast<size_t>(workers) > count) workers = static_cast<int>(count);
    std::atomic<size_t> nextJob{0};
    auto loop = [&](int worker) {
        for (size_t job = nextJob++; job < count; job = nextJob++) work(job, worker);
    };
    if (workers <= 1) {
        loop(0);
        return;
    }
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) threads.emplace_back(loop, w);
    for (std::thread& t : threads) t.join();
}

int JobsAtOnce(int threads, size_t jobs) {
    return static_cast<int>(std::max<size_t>(1, std::min(static_cast<size_t>(std::max(1, threads)), jobs)));
}

int ThreadsOfJob(int threads, size_t jobs, size_t job) {
    if (jobs == 0 || static_cast<size_t>(threads) <= jobs) return 1;
    // 8 threads for 3 jobs: share 2, remainder 2, so 3, 3 and 2.
    const size_t share = static_cast<size_t>(threads) / jobs;
    return static_cast<int>(share + (job < static_cast<size_t>(threads) % jobs ? 1 : 0));
}

}  // namespace sontra52::tools

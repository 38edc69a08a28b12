// Runs count independent jobs on up to `workers` threads; each job index is
// taken exactly once. With one worker everything runs on the caller's thread.
#pragma once

#include <cstddef>
#include <functional>

namespace sontra52::tools {

// work(job, worker): worker is 0 .. workers - 1, stable for one thread.
void RunParallel(int workers, size_t count, const std::function<void(size_t job, int worker)>& work);

// Sharing `threads` among `jobs` jobs that can each use several: whole jobs
// first (min(threads, jobs) at a time, one thread each); with fewer jobs than
// threads, all run at once and job j gets its share of the threads, the
// remainder going to the first jobs.
int JobsAtOnce(int threads, size_t jobs);
int ThreadsOfJob(int threads, size_t jobs, size_t job);

}  // namespace sontra52::tools

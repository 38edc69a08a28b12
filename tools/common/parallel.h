// Runs count independent jobs on up to `workers` threads; each job index is
// taken exactly once. With one worker everything runs on the caller's thread.
#pragma once

#include <cstddef>
#include <functional>

namespace sontra52::tools {

// work(job, worker): worker is 0 .. workers - 1, stable for one thread.
void RunParallel(int workers, size_t count, const std::function<void(size_t job, int worker)>& work);

}  // namespace sontra52::tools

#include "common/parallel.h"

#include <atomic>
#include <thread>
#include <vector>

namespace sontra52::tools {

void RunParallel(int workers, size_t count, const std::function<void(size_t job, int worker)>& work) {
    if (workers < 1) workers = 1;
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

}  // namespace sontra52::tools

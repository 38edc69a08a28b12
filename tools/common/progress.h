// A progress bar on stderr for long runs, shared by the workers of one
// command. It draws only on a terminal and not when quiet; otherwise every
// call is a no-op.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace sontra52::tools {

struct Progress {
    bool enabled = false;
    std::string label;
    uint64_t total = 0;  // units of work, e.g. rows of all pages
    uint64_t done = 0;
    std::mutex lock;
    std::chrono::steady_clock::time_point lastDraw{};
};

// Enables the bar when stderr is a terminal and quiet is false.
void StartProgress(Progress* progress, const std::string& label, uint64_t total, bool quiet);
void AddProgressTotal(Progress* progress, uint64_t units);
// Thread-safe; redraws at most ten times a second.
void AdvanceProgress(Progress* progress, uint64_t units);
// Clears the bar's line so the next message starts clean.
void FinishProgress(Progress* progress);

}  // namespace sontra52::tools

// A progress bar on stderr for long runs, shared by the workers of one
// command. Its total is fixed when it starts, so the bar only ever moves
// forward; it draws only on a terminal and not when quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace sontra52::tools {

struct Progress {
    bool enabled = false;  // drawing; the counts are kept either way
    std::string label;
    uint64_t total = 0;  // units of work, e.g. rows of all pages
    uint64_t done = 0;
    std::mutex lock;
    std::chrono::steady_clock::time_point lastDraw{};
};

// One job's share of a bar: the job counts in its own units (the rows of a
// page whose height is known only once its image is read), and the bar
// moves through the barUnits set aside for the job up front.
struct ProgressPart {
    Progress* bar = nullptr;
    uint64_t barUnits = 0;
    uint64_t size = 0;  // the job's own units
    uint64_t done = 0;
    uint64_t reported = 0;  // bar units passed on so far
};

// Draws when stderr is a terminal and quiet is false.
void StartProgress(Progress* progress, const std::string& label, uint64_t total, bool quiet);
// Thread-safe; redraws at most ten times a second.
void AdvanceProgress(Progress* progress, uint64_t units);
// Clears the bar's line so the next message starts clean.
void FinishProgress(Progress* progress);
// The share of the bar's total done, 0..1.
double ProgressFraction(Progress* progress);

// bar may be null: the part then counts for nobody.
void StartProgressPart(ProgressPart* part, Progress* bar, uint64_t barUnits, uint64_t size);
// Thread-safe among the workers of one job; the bar gets barUnits x done / size.
void AdvanceProgressPart(ProgressPart* part, uint64_t units);

}  // namespace sontra52::tools

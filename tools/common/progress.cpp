/*
 * Counts finished work units and redraws one stderr line in place. Both advance calls meet in Add,
 * which runs under the bar's lock, counts first and draws only when the bar is enabled and a
 * redraw is due. A part converts a job's own units into bar units and passes on just the increase
 * since its last report.
 */
#include "common/progress.h"

#include <unistd.h>

#include <cstdio>

namespace sontra52::tools {
namespace {

constexpr int kBarWidth = 40;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

void Draw(const Progress& progress) {
    const uint64_t total = progress.total == 0 ? 1 : progress.total;
    const uint64_t done = progress.done > total ? total : progress.done;
    // With 50 of 200 units done, 50 * 40 / 200 fills 10 of the 40 cells and the percentage reads
    // 25.
    const int filled = static_cast<int>(done * kBarWidth / total);
    char bar[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    std::fprintf(stderr, "\r%s [%s] %3d%%", progress.label.c_str(), bar, static_cast<int>(done * 100 / total));
    std::fflush(stderr);
}

// With the lock held.
void Add(Progress* progress, uint64_t units) {
    progress->done += units;
    if (!progress->enabled) return;
    const auto now = std::chrono::steady_clock::now();
    // Reaching the total skips the interval, so the full bar is drawn.
    if (now - progress->lastDraw < kRedrawInterval && progress->done < progress->total) return;
    progress->lastDraw = now;
    Draw(*progress);
}

}  // namespace

void StartProgress(Progress* progress, const std::string& label, uint64_t total, bool quiet) {
    std::lock_guard<std::mutex> guard(progress->lock);
    progress->enabled = !quiet && isatty(STDERR_FILENO) != 0;
    progress->label = label;
    progress->total = total;
    progress->done = 0;
}

void AdvanceProgress(Progress* progress, uint64_t units) {
    std::lock_guard<std::mutex> guard(progress->lock);
    Add(progress, units);
}

void FinishProgress(Progress* progress) {
    std::lock_guard<std::mutex> guard(progress->lock);
    if (!progress->enabled) return;
    // The drawn line is the label plus 48 characters, so label plus 50 blanks covers it.
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(progress->label.size()) + kBarWidth + 10, "");
    std::fflush(stderr);
}

double ProgressFraction(Progress* progress) {
    std::lock_guard<std::mutex> guard(progress->lock);
    if (progress->total == 0) return 0;
    const uint64_t done = progress->done < progress->total ? progress->done : progress->total;
    return static_cast<double>(done) / static_cast<double>(progress->total);
}

void StartProgressPart(ProgressPart* part, Progress* bar, uint64_t barUnits, uint64_t size) {
    *part = ProgressPart{bar, barUnits, size, 0, 0};
}

void AdvanceProgressPart(ProgressPart* part, uint64_t units) {
    if (part->bar == nullptr) return;
    // The bar's lock also guards the part's counters. Add is called directly because
    // AdvanceProgress would lock the same mutex again.
    std::lock_guard<std::mutex> guard(part->bar->lock);
    part->done = part->done + units < part->size ? part->done + units : part->size;
    // For 50 bar units and 300 of 1000 rows, due is 15; with 10 already reported, 5 go on. A part
    // of size 0 hands over its whole share at once.
    const uint64_t due = part->size == 0 ? part->barUnits : part->barUnits * part->done / part->size;
    Add(part->bar, due - part->reported);
    part->reported = due;
}

}  // namespace sontra52::tools

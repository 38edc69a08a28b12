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
    const int filled = static_cast<int>(done * kBarWidth / total);
    char bar[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    std::fprintf(stderr, "\r%s [%s] %3d%%", progress.label.c_str(), bar, static_cast<int>(done * 100 / total));
    std::fflush(stderr);
}

}  // namespace

void StartProgress(Progress* progress, const std::string& label, uint64_t total, bool quiet) {
    std::lock_guard<std::mutex> guard(progress->lock);
    progress->enabled = !quiet && isatty(STDERR_FILENO) != 0;
    progress->label = label;
    progress->total = total;
    progress->done = 0;
}

void AddProgressTotal(Progress* progress, uint64_t units) {
    std::lock_guard<std::mutex> guard(progress->lock);
    progress->total += units;
}

void AdvanceProgress(Progress* progress, uint64_t units) {
    if (!progress->enabled) return;
    std::lock_guard<std::mutex> guard(progress->lock);
    progress->done += units;
    const auto now = std::chrono::steady_clock::now();
    if (now - progress->lastDraw < kRedrawInterval && progress->done < progress->total) return;
    progress->lastDraw = now;
    Draw(*progress);
}

void FinishProgress(Progress* progress) {
    std::lock_guard<std::mutex> guard(progress->lock);
    if (!progress->enabled) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(progress->label.size()) + kBarWidth + 10, "");
    std::fflush(stderr);
}

}  // namespace sontra52::tools

/*
 * Corrects a colour's three inks in place by finding the one strictly above or below both others
 * and moving inks by a percentage of the gap. Inks are reached by index through a pointer array,
 * so one cyclic rule serves cyan, magenta and yellow alike. The index found also picks the
 * percentage, and kNoInk stands for a tie.
 */
#include "enhance/color_balance.h"

namespace sontra52 {
namespace {

constexpr int32_t kNoInk = -1;

// Inks in cycle order cyan, magenta, yellow; the next of yellow is cyan.
int32_t Next(int32_t j) { return (j + 1) % 3; }
// Adds 2 instead of subtracting 1 because C++ gives a negative remainder for a negative number:
// index 0 must give 2.
int32_t Previous(int32_t j) { return (j + 2) % 3; }

int32_t StrictlyLargest(const int32_t* const ink[3]) {
    for (int32_t j = 0; j < 3; ++j) {
        if (*ink[j] > *ink[Next(j)] && *ink[j] > *ink[Previous(j)]) return j;
    }
    return kNoInk;
}

int32_t StrictlySmallest(const int32_t* const ink[3]) {
    for (int32_t j = 0; j < 3; ++j) {
        if (*ink[j] < *ink[Next(j)] && *ink[j] < *ink[Previous(j)]) return j;
    }
    return kNoInk;
}

// Products in 64-bit: callers may pass values that left 0..255 in a previous
// step, and percentages are not range-checked here.
int32_t PercentOf(int64_t gap, int64_t percent) { return static_cast<int32_t>((gap * percent) / 100); }

int32_t Limit(int64_t v, int64_t high) { return static_cast<int32_t>(v < 0 ? 0 : v > high ? high : v); }

constexpr int64_t kNoUpperLimit = INT32_MAX;

}  // namespace

// With inks 200, 100, 50 and pc = 50 the gap is 100, so cyan drops to 150.
void TrimDominantInk(int32_t* c, int32_t* m, int32_t* y, int32_t pc, int32_t pm, int32_t py) {
    int32_t* const ink[3] = {c, m, y};
    const int32_t percent[3] = {pc, pm, py};
    const int32_t x = StrictlyLargest(ink);
    if (x == kNoInk) return;
    const int32_t* runnerUp = *ink[Next(x)] > *ink[Previous(x)] ? ink[Next(x)] : ink[Previous(x)];
    *ink[x] = Limit(int64_t{*ink[x]} - PercentOf(int64_t{*ink[x]} - *runnerUp, percent[x]), kNoUpperLimit);
}

void TrimInkPair(int32_t* c, int32_t* m, int32_t* y, int32_t pc, int32_t pm, int32_t py) {
    int32_t* const ink[3] = {c, m, y};
    const int32_t percent[3] = {pc, pm, py};
    const int32_t x = StrictlySmallest(ink);
    if (x == kNoInk) return;
    const int32_t next = Next(x);
    const int32_t previous = Previous(x);
    const int32_t s = *ink[next] < *ink[previous] ? *ink[next] : *ink[previous];
    // Both upper inks lose the same k, measured from the lower one: 20, 120, 200 with pc = 50
    // gives k = 50, hence 20, 70, 150.
    const int32_t k = PercentOf(int64_t{s} - *ink[x], percent[x]);
    *ink[next] = Limit(int64_t{*ink[next]} - k, kNoUpperLimit);
    *ink[previous] = Limit(int64_t{*ink[previous]} - k, kNoUpperLimit);
    *ink[x] = Limit(*ink[x], kNoUpperLimit);
}

void ShiftInkPair(int32_t* c, int32_t* m, int32_t* y, int32_t pc, int32_t pm, int32_t py) {
    int32_t* const ink[3] = {c, m, y};
    const int32_t percent[3] = {pc, pm, py};
    const int32_t x = StrictlySmallest(ink);
    if (x != kNoInk) {
        const int32_t next = Next(x);
        const int32_t previous = Previous(x);
        const int64_t s = *ink[next] < *ink[previous] ? *ink[next] : *ink[previous];
        const int64_t p = percent[x];
        // The sign of p only selects the ink, so the share uses its magnitude; a gap of 30 at 25
        // percent gives 800 / 100 = 8.
        const int64_t share = ((p < 0 ? -p : p) * (s - *ink[x]) + 50) / 100;  // rounded half up
        int32_t* lowered = p >= 0 ? ink[next] : ink[previous];
        *lowered = Limit(*lowered - share, kNoUpperLimit);
    }
    // Runs after a tie too, so out-of-range inks are limited even when nothing shifted.
    for (int32_t* v : ink) *v = Limit(*v, 255);
}

}  // namespace sontra52

/*
 * Keeps per-thread counts of four kinds of memory call and fails the one whose number was armed,
 * while a separate balance tracks live blocks.
 */
#include "mem/fault_seam.h"

#ifdef SONTRA52_FAULT_SEAM

namespace sontra52::fault {
namespace {

// Per thread, so tests on several threads do not disturb each other.
struct SeamState {
    uint32_t calls[4] = {};
    uint32_t failAt[4] = {};
    int64_t live = 0;
};
thread_local SeamState seam;

}  // namespace

void Arm(Operation op, uint32_t k) {
    // Clearing every operation first leaves at most one armed; live is kept.
    Disarm();
    seam.failAt[static_cast<int>(op)] = k;
}

void Disarm() {
    for (int i = 0; i < 4; ++i) {
        seam.calls[i] = 0;
        seam.failAt[i] = 0;
    }
}

uint32_t Calls(Operation op) { return seam.calls[static_cast<int>(op)]; }

int64_t LiveBlocks() { return seam.live; }

bool ShouldFail(Operation op) {
    const int i = static_cast<int>(op);
    ++seam.calls[i];
    // Equality fails call k alone; later calls succeed again.
    return seam.failAt[i] != 0 && seam.calls[i] == seam.failAt[i];
}

void NoteAllocated() { ++seam.live; }
void NoteFreed() { --seam.live; }

}  // namespace sontra52::fault

#endif

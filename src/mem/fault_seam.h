// Fault injection for tests: the library built with SONTRA52_FAULT_SEAM lets a
// test fail the k-th allocation, lock, unlock or free made on the calling
// thread. The shipped library has none of this.
#pragma once

#include <cstdint>

namespace sontra52::fault {

enum class Operation { Alloc, Lock, Unlock, Free };

#ifdef SONTRA52_FAULT_SEAM

// Makes call number k (1-based) of op on this thread fail; k = 0 disarms.
// Resets the call counters.
void Arm(Operation op, uint32_t k);
void Disarm();

// Calls of op made on this thread since the last Arm / Disarm.
uint32_t Calls(Operation op);

// Blocks allocated and not yet freed on this thread.
int64_t LiveBlocks();

// Counts the call and tells whether it must fail.
bool ShouldFail(Operation op);
void NoteAllocated();
void NoteFreed();

#else

inline bool ShouldFail(Operation) { return false; }
inline void NoteAllocated() {}
inline void NoteFreed() {}

#endif

}  // namespace sontra52::fault

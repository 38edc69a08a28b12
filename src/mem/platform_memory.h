// What the memory blocks need from the operating system.
#pragma once

#include <cstdint>

namespace sontra52::platform {

// A block of size bytes, zero-filled on request, or null.
void* Allocate(uint32_t size, bool zeroFill);
// Frees a block from Allocate; false when the system reports failure.
bool Release(void* block);
// Tells the user that memory ran out; returns once the report is done.
void ShowAllocFailure(const char* caption, const char* text);

}  // namespace sontra52::platform

// Elsewhere: the C heap, and the failure report as one line on standard error.
#ifndef _WIN32

#include <cstdio>
#include <cstdlib>

#include "mem/platform_memory.h"

namespace sontra52::platform {

void* Allocate(uint32_t size, bool zeroFill) {
    return zeroFill ? std::calloc(1, size) : std::malloc(size);
}

bool Release(void* block) {
    std::free(block);
    return true;
}

void ShowAllocFailure(const char* caption, const char* text) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

}  // namespace sontra52::platform

#endif

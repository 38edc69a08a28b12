// Windows: movable global memory and a modal message box.
#ifdef _WIN32

#include <windows.h>

#include <cstdio>

#include "mem/platform_memory.h"

namespace sontra52::platform {

void* Allocate(uint32_t size, bool zeroFill) {
    HGLOBAL handle = GlobalAlloc(zeroFill ? GHND : GMEM_MOVEABLE, size);
    if (handle == nullptr) return nullptr;
    void* address = GlobalLock(handle);
    if (address == nullptr) GlobalFree(handle);
    return address;
}

bool Release(void* block) {
    HGLOBAL handle = GlobalHandle(block);
    if (handle == nullptr) return false;
    GlobalUnlock(handle);
    return GlobalFree(handle) == nullptr;
}

void ShowAllocFailure(const char* caption, const char* text) {
#ifdef SONTRA52_FAULT_SEAM
    // Test builds fail allocations on purpose; a modal box would stall them.
    std::fprintf(stderr, "%s: %s\n", caption, text);
#else
    MessageBoxA(nullptr, text, caption, MB_OK);
#endif
}

}  // namespace sontra52::platform

#endif

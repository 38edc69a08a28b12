/*
 * Places a copy of the test bytes so that it ends exactly where a no-access page begins, which
 * makes the first read past the end fault. The constructor maps, protects and then copies,
 * aborting if mapping or protection fails; the destructor releases the whole mapping.
 */
#include "guarded_source.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace sontra52::testing {

namespace {

std::size_t PageBytes() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// Readable and writable pages, the last of which is then made inaccessible.
void* MapPages(std::size_t bytes) {
#ifdef _WIN32
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, not null.
    return pages == MAP_FAILED ? nullptr : pages;
#endif
}

bool ProtectPage(void* page, std::size_t bytes) {
#ifdef _WIN32
    DWORD previous;
    return VirtualProtect(page, bytes, PAGE_NOACCESS, &previous) != 0;
#else
    return mprotect(page, bytes, PROT_NONE) == 0;
#endif
}

void UnmapPages(void* pages, [[maybe_unused]] std::size_t bytes) {
#ifdef _WIN32
    // MEM_RELEASE requires size 0 and frees the whole reservation.
    VirtualFree(pages, 0, MEM_RELEASE);
#else
    munmap(pages, bytes);
#endif
}

}  // namespace

GuardedSource::GuardedSource(const std::vector<uint8_t>& content) {
    const std::size_t page = PageBytes();
    // With 4096-byte pages, 5000 bytes need 2 data pages, so the guard is at offset 8192 and the
    // data at 3192. Empty content needs none, and data() is then the guard itself.
    const std::size_t dataPages = (content.size() + page - 1) / page;
    mappingBytes_ = (dataPages + 1) * page;
    mapping_ = MapPages(mappingBytes_);
    if (mapping_ == nullptr) std::abort();
    auto* guard = static_cast<uint8_t*>(mapping_) + dataPages * page;
    if (!ProtectPage(guard, page)) std::abort();
    auto* data = guard - content.size();
    if (!content.empty()) std::memcpy(data, content.data(), content.size());
    data_ = data;
}

GuardedSource::~GuardedSource() { UnmapPages(mapping_, mappingBytes_); }

}  // namespace sontra52::testing

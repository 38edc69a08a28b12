/*
 * Carries blocks through allocate, lock, unlock and free, asking the fault seam at each step
 * whether to fail. ObtainBlock joins the first two and ReleaseBlock the last two. Locking and
 * unlocking do no platform work, because a block already is its address.
 */
#include "mem/memory.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "mem/fault_seam.h"
#include "mem/platform_memory.h"

namespace sontra52 {

using fault::Operation;

Block MemAlloc(uint32_t size, int32_t zeroFill) {
    // An injected failure skips the platform allocation but is still reported like a real one.
    Block block = fault::ShouldFail(Operation::Alloc) ? nullptr : platform::Allocate(size, zeroFill != 0);
    if (block == nullptr) {
        char text[200];
        std::snprintf(text, sizeof text, "size = %lu", static_cast<unsigned long>(size));
        platform::ShowAllocFailure("Alloc", text);
        return nullptr;
    }
    fault::NoteAllocated();
    return block;
}

void* MemLock(Block block) {
    if (fault::ShouldFail(Operation::Lock)) return nullptr;
    return block;
}

int32_t MemUnlock(Block) { return fault::ShouldFail(Operation::Unlock) ? 1 : 0; }

int32_t MemFree(Block block) {
    // The seam comes before the null test, so freeing null counts as a call and can fail. Either
    // failure leaves the live count unchanged.
    if (fault::ShouldFail(Operation::Free)) return 1;
    if (block == nullptr) return 0;
    if (!platform::Release(block)) return 1;
    fault::NoteFreed();
    return 0;
}

int32_t ObtainBlock(uint32_t size, bool zeroFill, Block* block, void** address) {
    *block = nullptr;
    *address = nullptr;
    Block p = MemAlloc(size, zeroFill ? 1 : 0);
    if (p == nullptr) return SONTRA52_ERR_ALLOC;
    void* a = MemLock(p);
    if (a == nullptr) {
        // Both outputs are still null here, so the caller holds no pointer to the freed block.
        MemFree(p);
        return SONTRA52_ERR_LOCK;
    }
    *block = p;
    *address = a;
    return SONTRA52_OK;
}

void ReleaseBlock(Block block) {
    if (block == nullptr) return;
    MemUnlock(block);
    MemFree(block);
}

const void* ResourceLookup(const ResourceTable* table, int32_t id) {
    if (table == nullptr) return nullptr;
    // The host's table holds count entries, more than the one its declaration
    // names, so the entries are read through the byte layout.
    const auto* entries = reinterpret_cast<const unsigned char*>(table) + offsetof(ResourceTable, entries);
    for (int32_t k = 0; k < table->count; ++k) {
        ResourceEntry entry;
        // Copying the entry out avoids relying on the table's alignment.
        std::memcpy(&entry, entries + static_cast<size_t>(k) * sizeof(ResourceEntry), sizeof entry);
        if (entry.id == id) return entry.block;
    }
    return nullptr;
}

}  // namespace sontra52

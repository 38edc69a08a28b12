// Memory blocks. A block is locked once when it is allocated, so from then on
// it is identified by its address; records that own a block keep that address
// both as the block and as the table address.
#pragma once

#include <cstdint>

#include "sontra52.h"

namespace sontra52 {

using Block = void*;

// Returns a new block of size bytes (zero-filled when zeroFill is non-zero) or
// null after reporting the failure ("Alloc", "size = %lu").
Block MemAlloc(uint32_t size, int32_t zeroFill);
// Returns the address of a block; null means failure.
void* MemLock(Block block);
// Returns 0 on success.
int32_t MemUnlock(Block block);
// Returns 0 on success.
int32_t MemFree(Block block);

// The block idiom: allocate and lock. Returns 0, or 257 / 258 with nothing
// left allocated. On success *block and *address hold the same value.
int32_t ObtainBlock(uint32_t size, bool zeroFill, Block* block, void** address);

// Releases a block obtained by ObtainBlock, ignoring failures. Null is allowed.
void ReleaseBlock(Block block);

// The block of the first entry with the given id, or null. table may be null.
const void* ResourceLookup(const ResourceTable* table, int32_t id);

}  // namespace sontra52

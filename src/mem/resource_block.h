// A resource block handed over by the host. The legacy entry points know no
// length; they pass kUnknownSize and the readers then trust the block's own
// header, while the sized entry points let every read be checked.
#pragma once

#include <cstdint>

namespace sontra52 {

constexpr uint32_t kUnknownSize = UINT32_MAX;

struct ResourceBlock {
    const uint8_t* data;
    uint32_t size;  // kUnknownSize when the host did not say
};

// True when bytes [offset, offset + length) lie inside the block (always true
// for a block of unknown size). Never overflows.
inline bool Fits(const ResourceBlock& block, uint64_t offset, uint64_t length) {
    if (block.size == kUnknownSize) return true;
    return offset <= block.size && length <= block.size - offset;
}

}  // namespace sontra52

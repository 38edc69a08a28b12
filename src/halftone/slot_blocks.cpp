#include "halftone/slot_blocks.h"

namespace sontra52 {

int32_t ObtainSlot(HalftoneInstance* instance, int32_t slot, uint32_t size, bool zeroFill) {
    BufferSlot& s = instance->buffers[slot];
    const int32_t rc = ObtainBlock(size, zeroFill, &s.block, &s.address);
    if (rc != SONTRA52_OK) {
        ReleaseBuffers(instance);
        return rc;
    }
    s.size = static_cast<int32_t>(size);
    return SONTRA52_OK;
}

void PlaceView(HalftoneInstance* instance, int32_t slot, int32_t owner, uint32_t offset, uint32_t size) {
    BufferSlot& s = instance->buffers[slot];
    s.address = static_cast<uint8_t*>(instance->buffers[owner].address) + offset;
    s.size = static_cast<int32_t>(size);
    s.block = nullptr;
}

int32_t ReleaseBuffers(HalftoneInstance* instance) {
    instance->ready = 0;
    // The resampled colour table lives in slot 0; the lut copy must not keep
    // pointing at it once it may be gone.
    if (instance->lut.table != nullptr && instance->lut.table == instance->buffers[kSlotLevelsOrTable].address) {
        instance->lut.table = nullptr;
    }
    for (BufferSlot& s : instance->buffers) {
        if (s.block == nullptr || s.address == nullptr) continue;
        const int32_t unlocked = MemUnlock(s.block);
        s.address = nullptr;
        if (unlocked != 0) return SONTRA52_ERR_UNLOCK;
    }
    int32_t rc = SONTRA52_OK;
    for (BufferSlot& s : instance->buffers) {
        if (s.block == nullptr) {
            // A view dies with the block it looks into.
            s.address = nullptr;
            s.size = 0;
            continue;
        }
        if (MemFree(s.block) != 0) {
            rc = SONTRA52_ERR_FREE;
            continue;
        }
        s.block = nullptr;
        s.size = 0;
    }
    return rc;
}

}  // namespace sontra52

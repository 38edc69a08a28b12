// Ownership of the instance's buffer slots: obtaining a slot's block, placing
// a view behind it, and releasing everything the slots own.
#pragma once

#include <cstdint>

#include "halftone/halftone_instance.h"

namespace sontra52 {

// Obtains a block of size bytes for slot. On failure every buffer of the
// instance is released (the caller's earlier steps included) and 257 / 258
// is returned.
int32_t ObtainSlot(HalftoneInstance* instance, int32_t slot, uint32_t size, bool zeroFill);

// Makes slot a view of size bytes at offset bytes into owner's block.
void PlaceView(HalftoneInstance* instance, int32_t slot, int32_t owner, uint32_t offset, uint32_t size);

// Unlocks every owned block (stopping at once with 259 when an unlock fails),
// then frees every owned block (remembering 260 and going on). A block whose
// free failed stays recorded, so a later release tries it again; running the
// release twice is harmless. The instance is no longer ready afterwards.
int32_t ReleaseBuffers(HalftoneInstance* instance);

}  // namespace sontra52

// Step 1: the id list and the error lines that error diffusion carries from
// row to row.
#include "halftone/halftone_steps.h"
#include "halftone/slot_blocks.h"
#include "internal/sontra52_blocks.h"

namespace sontra52 {
namespace {

constexpr int32_t kMaxIds = blocks::kMaxListedIds;
constexpr uint16_t kEndOfList = 0xFFFF;
// Error lines share one block while it stays within this many bytes.
constexpr int32_t kSharedBlockLimit = 65535;
// Guard cells, four bytes each, lie on both sides of a line; ErrorLine skips the left ones to
// reach column 0.
constexpr int64_t kErrorLineExtraBytes = 4 * 2 * kErrorLineGuard;

// Reads low-byte-first words up to the end word; a block that runs out before it is refused.
int32_t ReadIds(HalftoneInstance* instance, ResourceBlock data) {
    if (data.data == nullptr) return SONTRA52_ERR_ARG2;
    int32_t count = 0;
    for (uint32_t offset = 0;; offset += 2) {
        if (!Fits(data, offset, 2)) return SONTRA52_ERR_ARG2;
        const auto word = static_cast<uint16_t>(data.data[offset] | data.data[offset + 1] << 8);
        if (word == kEndOfList) break;
        // Tested after the end word, so a full list still passes and the array keeps room for the
        // closing -1.
        if (count == kMaxIds) return SONTRA52_ERR_SEQUENCE;
        instance->resourceIds[count++] = static_cast<int16_t>(word);
    }
    instance->resourceIds[count] = -1;
    return SONTRA52_OK;
}

int32_t MakeErrorLines(HalftoneInstance* instance) {
    const PrintMode& mode = instance->printMode;
    const int32_t lines = !IsErrorDiffusion(mode.halftoneMethod) ? 0 : mode.inkSet == 0 ? 1 : 2;
    for (int32_t slot = kSlotErrorLineA; slot <= kSlotErrorLineB; ++slot) instance->buffers[slot] = {};
    if (lines == 0) return SONTRA52_OK;

    // Computed in 64 bits so that a large lineWidth reaches the range check without wrapping.
    const int64_t bytes = 4 * static_cast<int64_t>(mode.lineWidth) + kErrorLineExtraBytes;
    if (mode.lineWidth < 0 || bytes > INT32_MAX) return SONTRA52_ERR_ARG1;
    const auto size = static_cast<uint32_t>(bytes);

    // Two lines share a block while each takes at most 65535 / 2 = 32767 bytes; longer ones get a
    // block each.
    if (kSharedBlockLimit / lines >= bytes) {
        const int32_t rc = ObtainSlot(instance, kSlotErrorLineA, size * static_cast<uint32_t>(lines), true);
        if (rc != SONTRA52_OK) return rc;
        // The slot states the size of one line though the block may hold two; line B is then a
        // view into it.
        instance->buffers[kSlotErrorLineA].size = static_cast<int32_t>(size);
        if (lines == 2) PlaceView(instance, kSlotErrorLineB, kSlotErrorLineA, size, size);
        return SONTRA52_OK;
    }
    for (int32_t k = 0; k < lines; ++k) {
        const int32_t rc = ObtainSlot(instance, kSlotErrorLineA + k, size, true);
        if (rc != SONTRA52_OK) return rc;
    }
    return SONTRA52_OK;
}

}  // namespace

// With the ids 0, 12 and the end mark, 600 x 600 takes position 1, id 12; 1200 x 600 wants
// position 2, meets the end and gets -1.
int32_t PickMatrixId(const HalftoneInstance* instance) {
    const PrintMode& mode = instance->printMode;
    int32_t position = 1;
    if (mode.xResolution == 1440 && mode.yResolution == 720) {
        position = 3;
    } else if (static_cast<int64_t>(mode.xResolution) == 2 * static_cast<int64_t>(mode.yResolution)) {
        position = 2;
    }
    // The words behind the end mark are not part of the list: a short list
    // names no matrix for this resolution.
    for (int32_t k = 0; k <= position; ++k) {
        if (instance->resourceIds[k] == -1) return -1;
    }
    return instance->resourceIds[position];
}

// An empty list puts -1 in next, which ends the sequence in HalftoneSetResource although this step
// succeeds.
int32_t TakeIdList(HalftoneInstance* instance, ResourceBlock data, int32_t* next) {
    const int32_t rc = ReadIds(instance, data);
    if (rc != SONTRA52_OK) return rc;
    *next = instance->resourceIds[0];
    return MakeErrorLines(instance);
}

}  // namespace sontra52

// The halftone instance's life: creation with the print-mode checks, the
// three-block resource sequence, and release.
#include <cstring>

#include "halftone/halftone_steps.h"
#include "halftone/slot_blocks.h"

namespace sontra52 {
namespace {

constexpr int32_t kIdListStep = 1;
constexpr int32_t kGridStep = 2;
constexpr int32_t kMatrixStep = 3;

// Ink sets 1 and 2 and method 2 have no engine; ink set 3 has no two-level mode.
bool IsRefusedMode(const PrintMode& mode) {
    return mode.inkSet == 1 || mode.inkSet == 2 || mode.halftoneMethod == 2 ||
           (mode.inkSet == 3 && mode.halftoneMethod == 0);
}

int32_t RunStep(HalftoneInstance* instance, int32_t step, ResourceBlock data, int32_t* next) {
    if (step == kIdListStep) return TakeIdList(instance, data, next);
    // From the second call on the matrix id must exist before anything else.
    const int32_t matrixId = PickMatrixId(instance);
    if (matrixId == -1 || step > kMatrixStep) return SONTRA52_ERR_SEQUENCE;
    if (step == kGridStep) return TakeGridResource(instance, data, matrixId, next);
    return TakeDitherMatrix(instance, data, next);
}

}  // namespace

int32_t HalftoneNew(const PrintMode* printMode, const CmLut* lut, int32_t reserved, int32_t* next,
                    HalftoneInstance** instance) {
    if (reserved != 0) return SONTRA52_ERR_ARG3;
    if (printMode == nullptr) return SONTRA52_ERR_ARG1;
    if (lut == nullptr) return SONTRA52_ERR_ARG2;
    if (next == nullptr || instance == nullptr) return SONTRA52_ERR_ARG1;
    if (IsRefusedMode(*printMode)) return SONTRA52_ERR_ARG1;
    *next = lut->halftoneId;

    Block block;
    void* address;
    const int32_t rc = ObtainBlock(sizeof(HalftoneInstance), true, &block, &address);
    if (rc != SONTRA52_OK) return rc;
    auto* h = static_cast<HalftoneInstance*>(address);
    *instance = h;
    h->selfBlock = block;
    std::memcpy(&h->printMode, printMode, sizeof(PrintMode));
    std::memcpy(&h->lut, lut, sizeof(CmLut));

    // Checked only now: the host deletes this instance like any other. The
    // refusal ends it, so it takes no block and halftones nothing.
    if ((printMode->sourceFormat != 0) != (printMode->inkSet != 0)) {
        h->sequenceEnded = 1;
        return SONTRA52_ERR_ARG1;
    }
    return SONTRA52_OK;
}

int32_t HalftoneSetResource(HalftoneInstance* instance, ResourceBlock data, int32_t* next) {
    if (instance == nullptr || next == nullptr) return SONTRA52_ERR_ARG1;
    // A failing call still uses up its step.
    if (instance->resourceCount < INT32_MAX) ++instance->resourceCount;
    // After a failure or next = -1 no block is expected; in particular no step
    // may build on buffers that a failed step released.
    if (instance->sequenceEnded != 0) return SONTRA52_ERR_SEQUENCE;

    const int32_t step = instance->resourceCount;
    const int32_t rc = RunStep(instance, step, data, next);
    if (rc != SONTRA52_OK || *next == SONTRA52_NO_MORE_RESOURCES) instance->sequenceEnded = 1;
    if (rc == SONTRA52_OK && step == kMatrixStep) instance->ready = 1;
    return rc;
}

int32_t HalftoneDelete(HalftoneInstance* instance) {
    if (instance == nullptr) return SONTRA52_OK;
    const int32_t rc = ReleaseBuffers(instance);
    if (rc != SONTRA52_OK) return rc;
    const Block self = instance->selfBlock;
    if (MemUnlock(self) != 0) return SONTRA52_ERR_UNLOCK;
    if (MemFree(self) != 0) return SONTRA52_ERR_FREE;
    return SONTRA52_OK;
}

}  // namespace sontra52

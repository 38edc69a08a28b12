// The exported entry points. Each forwards to the operation that implements
// it; the plain set-resource calls carry no block length, the sized ones do,
// and both reach the same readers.
#include "cm/cm_instance.h"
#include "halftone/halftone_instance.h"
#include "sontra52.h"

extern "C" {

// The host's records are copied into the instance, but the resource table that settings points to
// is not. It must stay valid while calibration blocks may still follow. The reserved value has no
// effect.
SONTRA52_API int32_t SONTRA52_CALL CmNew(const ColorSettings* settings, const PrintMode* printMode,
                                         int32_t reserved, int32_t* next, CmInstance** instance) {
    return sontra52::CmNew(settings, printMode, reserved, next, instance);
}

SONTRA52_API int32_t SONTRA52_CALL CmSetResource(CmInstance* instance, const void* data, int32_t* next) {
    // With kUnknownSize the readers cannot check the block's end, so the block must really hold
    // every part its own header implies. The size travels with each block, so a host may mix plain
    // and sized calls within one sequence.
    return sontra52::CmSetResource(instance, {static_cast<const uint8_t*>(data), sontra52::kUnknownSize}, next);
}

// The record stays owned by the instance, and CmDelete releases it together with its table.
SONTRA52_API CmLut* SONTRA52_CALL CmGetLut(CmInstance* instance) { return sontra52::CmGetLut(instance); }

SONTRA52_API int32_t SONTRA52_CALL CmDelete(CmInstance* instance) { return sontra52::CmDelete(instance); }

SONTRA52_API int32_t SONTRA52_CALL HalftoneNew(const PrintMode* printMode, const CmLut* lut, int32_t reserved,
                                               int32_t* next, HalftoneInstance** instance) {
    return sontra52::HalftoneNew(printMode, lut, reserved, next, instance);
}

SONTRA52_API int32_t SONTRA52_CALL HalftoneSetResource(HalftoneInstance* instance, const void* data,
                                                       int32_t* next) {
    return sontra52::HalftoneSetResource(instance, {static_cast<const uint8_t*>(data), sontra52::kUnknownSize},
                                         next);
}

// The last two arguments are passed on and not dropped here, because a value other than 0 in
// either has a result code of its own.
SONTRA52_API int32_t SONTRA52_CALL Halftone(HalftoneInstance* instance, const void* source, void* destination,
                                            int32_t planeStride, int32_t bitOffset, uint32_t count,
                                            uint32_t start, int32_t ignored, uint32_t row, int32_t reserved10,
                                            int32_t reserved11) {
    return sontra52::Halftone(instance, source, destination, planeStride, bitOffset, count, start, ignored, row,
                              reserved10, reserved11);
}

SONTRA52_API int32_t SONTRA52_CALL HalftoneDelete(HalftoneInstance* instance) {
    return sontra52::HalftoneDelete(instance);
}

// With a real size, a colour table shorter than its header implies is refused with
// SONTRA52_ERR_ARG2, and the sequence ends there.
SONTRA52_API int32_t SONTRA52_CALL CmSetResourceSized(CmInstance* instance, const void* data, uint32_t size,
                                                      int32_t* next) {
    return sontra52::CmSetResource(instance, {static_cast<const uint8_t*>(data), size}, next);
}

SONTRA52_API int32_t SONTRA52_CALL HalftoneSetResourceSized(HalftoneInstance* instance, const void* data,
                                                            uint32_t size, int32_t* next) {
    return sontra52::HalftoneSetResource(instance, {static_cast<const uint8_t*>(data), size}, next);
}

}  // extern "C"

#include "halftone/dispatch.h"

namespace sontra52 {
namespace {

bool Is1440x720(const PrintMode& mode) { return mode.xResolution == 1440 && mode.yResolution == 720; }

// Every pointer a run would touch must be there; an empty run with bitOffset
// 0 touches nothing, one with another offset rewrites the first byte.
bool HasRunPointers(const void* source, const void* destination, int32_t bitOffset, uint32_t count) {
    if (count > 0 && source == nullptr) return false;
    return destination != nullptr || (count == 0 && bitOffset == 0);
}

}  // namespace

Engine ChooseEngine(const PrintMode& mode) {
    const bool color = mode.inkSet != 0;
    switch (mode.halftoneMethod) {
        case 3:
            return color ? DitherSixPlanes : DitherOnePlane;
        case 0:
            return color ? DitherFourPlanes : DitherOnePlane;
        default:
            if (color) return Is1440x720(mode) ? ErrorDiffuseSixPlanes1440 : ErrorDiffuseSixPlanes;
            return Is1440x720(mode) ? ErrorDiffuseOnePlane1440 : ErrorDiffuseOnePlane;
    }
}

int32_t Halftone(HalftoneInstance* instance, const void* source, void* destination, int32_t planeStride,
                 int32_t bitOffset, uint32_t count, uint32_t start, int32_t ignored, uint32_t row, int32_t reserved10,
                 int32_t reserved11) {
    if (instance == nullptr) return SONTRA52_ERR_ARG1;
    // Only a finished resource sequence leaves every table an engine reads.
    if (instance->ready == 0) return SONTRA52_ERR_SEQUENCE;
    if (RunTooLong(instance, count, start)) return SONTRA52_ERR_RUN_TOO_LONG;
    if (reserved10 != 0) return SONTRA52_ERR_ARG10;
    // The packing shifts by bitOffset, so only a bit position of a byte is valid.
    if (bitOffset < 0 || bitOffset > 7) return SONTRA52_ERR_ARG1;
    if (!HasRunPointers(source, destination, bitOffset, count)) return SONTRA52_ERR_ARG1;
    return ChooseEngine(instance->printMode)(instance, source, destination, planeStride, bitOffset, count, start,
                                             ignored, row, reserved10, reserved11);
}

}  // namespace sontra52

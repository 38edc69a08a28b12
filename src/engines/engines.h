// The seven halftone engines. Each takes the eleven arguments of Halftone
// unchanged and returns its result; none writes anything when it fails.
#pragma once

#include <cstdint>

#include "halftone/halftone_instance.h"

namespace sontra52 {

#define SONTRA52_ENGINE_ARGS                                                                          \
    HalftoneInstance *instance, const void *source, void *destination, int32_t planeStride,          \
        int32_t bitOffset, uint32_t count, uint32_t start, int32_t ignored, uint32_t row,             \
        int32_t reserved10, int32_t reserved11

using Engine = int32_t (*)(SONTRA52_ENGINE_ARGS);

int32_t DitherOnePlane(SONTRA52_ENGINE_ARGS);
int32_t DitherFourPlanes(SONTRA52_ENGINE_ARGS);
int32_t DitherSixPlanes(SONTRA52_ENGINE_ARGS);
int32_t ErrorDiffuseOnePlane(SONTRA52_ENGINE_ARGS);
int32_t ErrorDiffuseOnePlane1440(SONTRA52_ENGINE_ARGS);
int32_t ErrorDiffuseSixPlanes(SONTRA52_ENGINE_ARGS);
int32_t ErrorDiffuseSixPlanes1440(SONTRA52_ENGINE_ARGS);

// start + count beyond lineWidth, computed without overflow.
inline bool RunTooLong(const HalftoneInstance* instance, uint32_t count, uint32_t start) {
    const uint64_t end = static_cast<uint64_t>(start) + count;
    return instance->printMode.lineWidth < 0 || end > static_cast<uint64_t>(instance->printMode.lineWidth);
}

}  // namespace sontra52

// The seven halftone engines. Each takes the eleven arguments of Halftone
// unchanged and returns its result; none writes anything when it fails.
#pragma once

#include <cstdint>

#include "halftone/halftone_instance.h"

namespace sontra52 {

using Engine = int32_t (*)(HalftoneInstance*, const void*, void*, int32_t, int32_t, uint32_t, uint32_t, int32_t,
                           uint32_t, int32_t, int32_t);

int32_t DitherOnePlane(HalftoneInstance* instance, const void* source, void* destination, int32_t planeStride,
                       int32_t bitOffset, uint32_t count, uint32_t start, int32_t ignored, uint32_t row,
                       int32_t reserved10, int32_t reserved11);
int32_t DitherFourPlanes(HalftoneInstance* instance, const void* source, void* destination, int32_t planeStride,
                         int32_t bitOffset, uint32_t count, uint32_t start, int32_t ignored, uint32_t row,
                         int32_t reserved10, int32_t reserved11);
int32_t DitherSixPlanes(HalftoneInstance* instance, const void* source, void* destination, int32_t planeStride,
                        int32_t bitOffset, uint32_t count, uint32_t start, int32_t ignored, uint32_t row,
                        int32_t reserved10, int32_t reserved11);
int32_t ErrorDiffuseOnePlane(HalftoneInstance* instance, const void* source, void* destination, int32_t planeStride,
                             int32_t bitOffset, uint32_t count, uint32_t start, int32_t ignored, uint32_t row,
                             int32_t reserved10, int32_t reserved11);
int32_t ErrorDiffuseOnePlane1440(HalftoneInstance* instance, const void* source, void* destination, int32_t planeStride,
                                 int32_t bitOffset, uint32_t count, uint32_t start, int32_t ignored, uint32_t row,
                                 int32_t reserved10, int32_t reserved11);
int32_t ErrorDiffuseSixPlanes(HalftoneInstance* instance, const void* source, void* destination, int32_t planeStride,
                              int32_t bitOffset, uint32_t count, uint32_t start, int32_t ignored, uint32_t row,
                              int32_t reserved10, int32_t reserved11);
int32_t ErrorDiffuseSixPlanes1440(HalftoneInstance* instance, const void* source, void* destination,
                                  int32_t planeStride, int32_t bitOffset, uint32_t count, uint32_t start,
                                  int32_t ignored, uint32_t row, int32_t reserved10, int32_t reserved11);

// start + count beyond lineWidth, computed without overflow.
inline bool RunTooLong(const HalftoneInstance* instance, uint32_t count, uint32_t start) {
    const uint64_t end = static_cast<uint64_t>(start) + count;
    return instance->printMode.lineWidth < 0 || end > static_cast<uint64_t>(instance->printMode.lineWidth);
}

}  // namespace sontra52

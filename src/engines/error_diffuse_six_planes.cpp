#include "engines/diffuse_six_planes.h"

namespace sontra52 {
namespace {

// Light inks above the first level diffuse compactly whatever happened; a
// light dot spreads its error the wider the lower its level.
const Kernel& ChooseStandardLightKernel(int32_t level, bool dot, int32_t parity, const int32_t* kernelLevels) {
    int32_t id = kS4;
    if (level > kernelLevels[0]) {
        id = kS1;
    } else if (!dot) {
        id = kS2;
    } else if (level > kernelLevels[1]) {
        id = kS3;
    }
    return kStandardKernels[id][parity];
}

}  // namespace

int32_t ErrorDiffuseSixPlanes(HalftoneInstance* instance, const void* source, void* destination, int32_t planeStride,
                              int32_t bitOffset, uint32_t count, uint32_t start, int32_t, uint32_t row,
                              int32_t reserved10, int32_t) {
    return DiffuseSixPlanes<ChooseStandardLightKernel>(instance, source, destination, planeStride, bitOffset, count,
                                                       start, row, reserved10);
}

}  // namespace sontra52

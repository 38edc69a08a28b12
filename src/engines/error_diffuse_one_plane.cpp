#include "engines/diffuse_one_plane.h"

namespace sontra52 {
namespace {

// High levels diffuse compactly whatever happened; below that, a pixel
// without a dot keeps its error close, and the lower the level of a dot the
// wider its error is spread, so sparse dots stay evenly spaced.
const Kernel& ChooseStandardKernel(int32_t level, bool dot, int32_t parity, const int32_t* kernelLevels) {
    int32_t id = kS6;
    if (level > kernelLevels[0]) {
        id = kS1;
    } else if (!dot) {
        id = kS2;
    } else if (level > kernelLevels[1]) {
        id = kS3;
    } else if (level > kernelLevels[2]) {
        id = kS4;
    } else if (level > kernelLevels[3] - (parity == 0 ? 1 : 0)) {
        id = kS5;
    }
    return kStandardKernels[id][parity];
}

}  // namespace

int32_t ErrorDiffuseOnePlane(HalftoneInstance* instance, const void* source, void* destination, int32_t,
                             int32_t bitOffset, uint32_t count, uint32_t start, int32_t, uint32_t row,
                             int32_t reserved10, int32_t reserved11) {
    return DiffuseOnePlane<ChooseStandardKernel>(instance, source, destination, bitOffset, count, start, row,
                                                 reserved10, reserved11);
}

}  // namespace sontra52

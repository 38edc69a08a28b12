#include "engines/diffuse_six_planes.h"

namespace sontra52 {
namespace {

// At 1440 x 720 a light ink without a dot keeps its error close; a light dot
// spreads its error the wider the lower its level.
const Kernel& ChooseFineLightKernel(int32_t level, bool dot, int32_t parity, const int32_t* kernelLevels) {
    int32_t id = kF4;
    if (!dot) {
        id = kF0;
    } else if (level > kernelLevels[0]) {
        id = kF1;
    } else if (level > kernelLevels[1]) {
        id = kF2;
    } else if (level > kernelLevels[2]) {
        id = kF3;
    }
    return kFineKernels[id][parity];
}

}  // namespace

int32_t ErrorDiffuseSixPlanes1440(HalftoneInstance* instance, const void* source, void* destination,
                                  int32_t planeStride, int32_t bitOffset, uint32_t count, uint32_t start, int32_t,
                                  uint32_t row, int32_t reserved10, int32_t) {
    return DiffuseSixPlanes<ChooseFineLightKernel>(instance, source, destination, planeStride, bitOffset, count, start,
                                                   row, reserved10);
}

}  // namespace sontra52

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

void ErrorDiffuseOnePlane(const EngineTables& tables, const EngineRun& run, RunHistory& history) {
    DiffuseOnePlane<ChooseStandardKernel>(tables, run, history);
}

}  // namespace sontra52

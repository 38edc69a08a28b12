#include "engines/diffuse_one_plane.h"

namespace sontra52 {
namespace {

// At 1440 x 720 every pixel without a dot keeps its error close; dots spread
// theirs the wider the lower their level.
const Kernel& ChooseFineKernel(int32_t level, bool dot, int32_t parity, const int32_t* kernelLevels) {
    int32_t id = kF5;
    if (!dot) {
        id = kF0;
    } else if (level > kernelLevels[0]) {
        id = kF1;
    } else if (level > kernelLevels[1]) {
        id = kF2;
    } else if (level > kernelLevels[2]) {
        id = kF3;
    } else if (level > kernelLevels[3]) {
        id = kF4;
    }
    return kFineKernels[id][parity];
}

}  // namespace

void ErrorDiffuseOnePlane1440(const EngineTables& tables, const EngineRun& run, RunHistory& history) {
    DiffuseOnePlane<ChooseFineKernel>(tables, run, history);
}

}  // namespace sontra52

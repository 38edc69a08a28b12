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

void ErrorDiffuseSixPlanes1440(const EngineTables& tables, const EngineRun& run, RunHistory& history) {
    DiffuseSixPlanes<ChooseFineLightKernel>(tables, run, history);
}

}  // namespace sontra52

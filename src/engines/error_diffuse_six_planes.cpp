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

void ErrorDiffuseSixPlanes(const EngineTables& tables, const EngineRun& run, RunHistory& history) {
    DiffuseSixPlanes<ChooseStandardLightKernel>(tables, run, history);
}

}  // namespace sontra52

#include "engines/diffuse_six_planes.h"
#include "engines/diffusion_kernel_choice.h"

namespace sontra52 {

void ErrorDiffuseSixPlanes(const EngineTables& tables, const EngineRun& run, RunHistory& history) {
    DiffuseSixPlanes<ChooseStandardLightKernel>(tables, run, history);
}

}  // namespace sontra52

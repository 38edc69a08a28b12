/*
 * Diffuses six planes through the shared template, with the fine rule choosing light-ink kernels.
 */
#include "engines/diffuse_six_planes.h"
#include "engines/diffusion_kernel_choice.h"

namespace sontra52 {

void ErrorDiffuseSixPlanes1440(const EngineTables& tables, const EngineRun& run, RunHistory& history) {
    DiffuseSixPlanes<ChooseFineLightKernel>(tables, run, history);
}

}  // namespace sontra52

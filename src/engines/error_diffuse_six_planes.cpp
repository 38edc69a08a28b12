/*
 * Diffuses six planes under the standard light-ink kernel rule, choosing the widest AVX path the
 * tables' level reaches.
 */
#include "engines/diffuse_six_planes.h"
#include "engines/diffusion_kernel_choice.h"
#include "engines/fast_paths.h"

namespace sontra52 {

void ErrorDiffuseSixPlanes(const EngineTables& tables, const EngineRun& run, RunHistory& history) {
#if SONTRA52_X86_FAST_PATHS
    if (tables.path >= CodePath::kAvx512) return ErrorDiffuseSixPlanesAvx512(tables, run, history);
    if (tables.path >= CodePath::kAvx2) return ErrorDiffuseSixPlanesAvx2(tables, run, history);
#endif
    // Takes levels below kAvx2, and all levels in builds without fast paths.
    DiffuseSixPlanes<ChooseStandardLightKernel>(tables, run, history);
}

}  // namespace sontra52

/*
 * Diffuses one plane under the standard kernel rule, handing history on so error can carry between
 * calls.
 */
#include "engines/diffuse_one_plane.h"
#include "engines/diffusion_kernel_choice.h"
#include "engines/fast_paths.h"

namespace sontra52 {

void ErrorDiffuseOnePlane(const EngineTables& tables, const EngineRun& run, RunHistory& history) {
#if SONTRA52_X86_FAST_PATHS
    if (tables.path >= CodePath::kAvx512) return ErrorDiffuseOnePlaneAvx512(tables, run, history);
    if (tables.path >= CodePath::kAvx2) return ErrorDiffuseOnePlaneAvx2(tables, run, history);
#endif
    // A kSse41 instance lands here too, as only AVX levels are tested.
    DiffuseOnePlane<ChooseStandardKernel>(tables, run, history);
}

}  // namespace sontra52

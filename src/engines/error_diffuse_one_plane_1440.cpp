/*
 * Diffuses one plane under the fine kernel rule, by an AVX path or the shared template.
 */
#include "engines/diffuse_one_plane.h"
#include "engines/diffusion_kernel_choice.h"
#include "engines/fast_paths.h"

namespace sontra52 {

void ErrorDiffuseOnePlane1440(const EngineTables& tables, const EngineRun& run, RunHistory& history) {
#if SONTRA52_X86_FAST_PATHS
    if (tables.path >= CodePath::kAvx512) return ErrorDiffuseOnePlane1440Avx512(tables, run, history);
    if (tables.path >= CodePath::kAvx2) return ErrorDiffuseOnePlane1440Avx2(tables, run, history);
#endif
    // Differs from ErrorDiffuseOnePlane's fallback only in the kernel chooser given as template
    // argument.
    DiffuseOnePlane<ChooseFineKernel>(tables, run, history);
}

}  // namespace sontra52

// Each engine runs the fast path of the instance's code path when one exists
// for that level, else its reference.
#include "engines/engines.h"

#include "engines/fast_paths.h"

namespace sontra52 {

// Levels are tested from the highest down, since >= also accepts higher ones: were kSse41 tested
// first, a kAvx512 instance would stop there.
void DitherOnePlane(const EngineTables& tables, const EngineRun& run, RunHistory& /*history*/) {
#if SONTRA52_X86_FAST_PATHS
    if (tables.path >= CodePath::kAvx512) return DitherOnePlaneAvx512(tables, run);
    if (tables.path >= CodePath::kAvx2) return DitherOnePlaneAvx2(tables, run);
    if (tables.path >= CodePath::kSse41) return DitherOnePlaneSse41(tables, run);
#endif
    // Reached when the path is below kSse41 or the fast paths are compiled out.
    DitherOnePlaneReference(tables, run);
}

void DitherFourPlanes(const EngineTables& tables, const EngineRun& run, RunHistory& /*history*/) {
#if SONTRA52_X86_FAST_PATHS
    // No kAvx512 test here: an instance of that level passes this one and runs the AVX2 path.
    if (tables.path >= CodePath::kAvx2) return DitherFourPlanesAvx2(tables, run);
    if (tables.path >= CodePath::kSse41) return DitherFourPlanesSse41(tables, run);
#endif
    DitherFourPlanesReference(tables, run);
}

// History stays untouched: a run's smoothing state starts afresh, as in DitherSixPlanesSse41, so
// nothing carries over between calls.
void DitherSixPlanes(const EngineTables& tables, const EngineRun& run, RunHistory& /*history*/) {
#if SONTRA52_X86_FAST_PATHS
    if (tables.path >= CodePath::kAvx512) return DitherSixPlanesAvx512(tables, run);
    if (tables.path >= CodePath::kAvx2) return DitherSixPlanesAvx2(tables, run);
    if (tables.path >= CodePath::kSse41) return DitherSixPlanesSse41(tables, run);
#endif
    DitherSixPlanesReference(tables, run);
}

}  // namespace sontra52

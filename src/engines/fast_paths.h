// The fast paths of the engines, a file per engine (with its levels), each
// function compiled for its level by per-function target options so the
// library still runs on any x86 CPU. Each gives exactly the bits of its
// reference.
#pragma once

#include "engines/code_path.h"
#include "engines/engine_tables.h"

namespace sontra52 {

#if SONTRA52_X86_FAST_PATHS
void DitherOnePlaneSse41(const EngineTables& tables, const EngineRun& run);
void DitherOnePlaneAvx2(const EngineTables& tables, const EngineRun& run);
void DitherOnePlaneAvx512(const EngineTables& tables, const EngineRun& run);
void DitherFourPlanesSse41(const EngineTables& tables, const EngineRun& run);
void DitherFourPlanesAvx2(const EngineTables& tables, const EngineRun& run);
void DitherSixPlanesSse41(const EngineTables& tables, const EngineRun& run);
void DitherSixPlanesAvx2(const EngineTables& tables, const EngineRun& run);
// Needs byte permutes and 16-bit dot counts; else it runs DitherSixPlanesAvx2.
void DitherSixPlanesAvx512(const EngineTables& tables, const EngineRun& run);
// Fills tables.lightRowsCover from tables.kernelChoice; once, at setup.
void TabulateLightRowCoverage(EngineTables& tables);
void ErrorDiffuseSixPlanesAvx2(const EngineTables& tables, const EngineRun& run, RunHistory& history);
void ErrorDiffuseSixPlanes1440Avx2(const EngineTables& tables, const EngineRun& run, RunHistory& history);
void ErrorDiffuseSixPlanesAvx512(const EngineTables& tables, const EngineRun& run, RunHistory& history);
void ErrorDiffuseSixPlanes1440Avx512(const EngineTables& tables, const EngineRun& run, RunHistory& history);
void ErrorDiffuseOnePlaneAvx2(const EngineTables& tables, const EngineRun& run, RunHistory& history);
void ErrorDiffuseOnePlane1440Avx2(const EngineTables& tables, const EngineRun& run, RunHistory& history);
void ErrorDiffuseOnePlaneAvx512(const EngineTables& tables, const EngineRun& run, RunHistory& history);
void ErrorDiffuseOnePlane1440Avx512(const EngineTables& tables, const EngineRun& run, RunHistory& history);
#endif

}  // namespace sontra52

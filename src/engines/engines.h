// The seven halftone engines. Halftone checks a run once and hands it to one
// of them with the instance's engine tables; an engine cannot fail. Each
// engine runs the code path the tables name: its reference below, or a fast
// path that gives the same bits (fast_paths.h).
#pragma once

#include "engines/engine_tables.h"

namespace sontra52 {

void DitherOnePlane(const EngineTables& tables, const EngineRun& run, RunHistory& history);
void DitherFourPlanes(const EngineTables& tables, const EngineRun& run, RunHistory& history);
void DitherSixPlanes(const EngineTables& tables, const EngineRun& run, RunHistory& history);
void ErrorDiffuseOnePlane(const EngineTables& tables, const EngineRun& run, RunHistory& history);
void ErrorDiffuseOnePlane1440(const EngineTables& tables, const EngineRun& run, RunHistory& history);
void ErrorDiffuseSixPlanes(const EngineTables& tables, const EngineRun& run, RunHistory& history);
void ErrorDiffuseSixPlanes1440(const EngineTables& tables, const EngineRun& run, RunHistory& history);

// The references: the definition of every engine's output.
void DitherOnePlaneReference(const EngineTables& tables, const EngineRun& run);
void DitherFourPlanesReference(const EngineTables& tables, const EngineRun& run);
void DitherSixPlanesReference(const EngineTables& tables, const EngineRun& run);

}  // namespace sontra52

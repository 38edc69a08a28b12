// Choosing the engine that halftones a run for a print mode, and the one
// place where a run's arguments are checked.
#pragma once

#include "engines/engines.h"
#include "halftone/halftone_instance.h"

namespace sontra52 {

struct EngineChoice {
    Engine run;
    bool onePlane;  // the one-plane engines also refuse a non-zero argument 11
};

// By halftone method and ink set, and for error diffusion by resolution.
EngineChoice ChooseEngine(const PrintMode& mode);

// Checks a run against a ready instance, in the order a host sees the
// results (518, 522, then the arguments the engines rely on, then 523), and
// runs the engine on it. Nothing is written when a check fails.
int32_t CheckAndRun(EngineChoice engine, HalftoneInstance* instance, const void* source, void* destination,
                    int32_t planeStride, int32_t bitOffset, uint32_t count, uint32_t start, uint32_t row,
                    int32_t reserved10, int32_t reserved11);

}  // namespace sontra52

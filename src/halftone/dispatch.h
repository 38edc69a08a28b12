// Choosing the engine that halftones a run for a print mode.
#pragma once

#include "engines/engines.h"

namespace sontra52 {

// By halftone method and ink set, and for error diffusion by resolution.
Engine ChooseEngine(const PrintMode& mode);

}  // namespace sontra52

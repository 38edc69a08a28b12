// Builds the read-only record the engines work from, once the instance's
// tables exist.
#pragma once

#include "halftone/halftone_instance.h"

namespace sontra52 {

// Fills instance->engineTables from the slots, the print mode and the lut
// copy, and chooses the code path (which reads the environment once).
void BuildEngineTables(HalftoneInstance* instance);

}  // namespace sontra52

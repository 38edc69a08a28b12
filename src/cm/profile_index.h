// The profile index: a text that names the colour table for each combination
// of print conditions. Also the format of the calibration index.
#pragma once

#include <cstdint>

#include "cm/cm_instance.h"
#include "mem/resource_block.h"

namespace sontra52 {

// Parses the index and picks the last record whose conditions equal the
// instance's. Returns its table id (and stores its table and halftone ids in
// the instance), 0 when no record matches or the text is malformed, -1 when
// the work area cannot be obtained.
int32_t SelectProfile(CmInstance* instance, ResourceBlock text);

}  // namespace sontra52

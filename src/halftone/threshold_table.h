// ThresholdTable: the per-level error-diffusion threshold, 512 entries.
#pragma once

#include <cstdint>

namespace sontra52 {

constexpr int32_t kThresholdEntries = 512;

// Fills all 512 entries; dotValue (DotValueTable) is read for ink sets other
// than 3.
void BuildThresholdTable(int32_t inkSet, const int16_t dotValue[256], int32_t out[kThresholdEntries]);

}  // namespace sontra52

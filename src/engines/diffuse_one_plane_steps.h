// The per-level records of the one-plane diffusion fast path, tabulated once
// at setup so that a pixel's step reads one record: its threshold, the error
// with and without a dot, and both kernels it may pick, for each parity.
#pragma once

#include <cstdint>

#include "engines/engine_tables.h"

namespace sontra52 {

// The fast path keeps one row of tables per kernel form, the 12 forms of a
// set first, then a kernel that passes nothing on (level 0).
constexpr int32_t kGrayKernelRowBytes = 256;
constexpr int32_t kGrayZeroKernel = 12;
// A dot's row is the same row copied half a row on, so the row offset a pixel
// leaves also tells whether it got a dot.
constexpr int32_t kGrayDotRow = kGrayKernelRowBytes / 2;

// Fills tables.grayStep from the thresholds, dot values and kernel choices
// (tabulated before).
void TabulateGraySteps(EngineTables& tables);

}  // namespace sontra52

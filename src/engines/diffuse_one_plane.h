// The error-diffusion loop for one plane of gray input, shared by the
// standard and the 1440 x 720 engine, which differ only in how a pixel's
// kernel is chosen.
#pragma once

#include <cstdint>

#include "engines/diffusion_jitter.h"
#include "engines/diffusion_kernels.h"
#include "engines/engines.h"
#include "engines/error_line.h"
#include "engines/one_plane_source.h"
#include "engines/plane_packer.h"

namespace sontra52 {

// Every tap lands inside the line or its guard cells, so none needs a bounds check.
static_assert(kKernelReachLeft <= kErrorLineGuard && kKernelReachRight <= kErrorLineGuard,
              "the error lines' guard cells must be as wide as the kernels reach");

template <KernelChoice Choose>
void DiffuseOnePlane(const EngineTables& tables, const EngineRun& run, RunHistory& history) {
    const uint32_t start = run.start;
    const uint32_t end = start + run.count;
    int32_t* const line = tables.errorLines[0];
    BeginErrorRun(history, tables.lineWidth, run.row, start, end, &line, 1, SameRowGap::kLeave);

    const int16_t* const levels = tables.levels;
    const int32_t* const thresholds = tables.threshold;
    const int16_t* const dotValues = tables.dotValue;
    const int32_t* const kernelLevels = tables.kernelLevels;
    const int32_t* const matrixRow =
        tables.matrix + static_cast<int32_t>(run.row % static_cast<uint32_t>(tables.matrixHeight)) * tables.matrixWidth;
    const uint32_t columnMask = static_cast<uint32_t>(tables.matrixWidth) - 1;

    OnePlaneSource pixels(run.source, tables.inputStep);
    PlanePacker<1> plane(run.destination, 0, run.bitOffset);
    int32_t carry = 0;  // next row's share for column x + 1
    for (uint32_t x = start; x < end; ++x) {
        const int32_t level = levels[pixels.Next()];  // 0..255
        int32_t* const cell = line + x;
        bool dot = false;
        if (level == 0) {
            // No ink: whatever error was held here is dropped.
            *cell = carry;
            carry = 0;
        } else {
            const int32_t v = matrixRow[x & columnMask];
            const int32_t u = level + (*cell >> 5);
            dot = thresholds[level] + DiffusionJitter(v) <= u;
            const int32_t e = dot ? u - dotValues[level] : u;
            ApplyKernel(Choose(level, dot, v & 1, kernelLevels), cell, e, carry);
        }
        plane.Put(0, dot);
        plane.Advance();
    }
    plane.Finish();
}

}  // namespace sontra52

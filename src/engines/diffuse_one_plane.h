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
#include "halftone/plane_packer.h"

namespace sontra52 {

// Every tap lands inside the line or its guard cells, so none needs a bounds check.
static_assert(kKernelReachLeft <= kErrorLineGuard && kKernelReachRight <= kErrorLineGuard,
              "the error lines' guard cells must be as wide as the kernels reach");

template <KernelChoice Choose>
int32_t DiffuseOnePlane(HalftoneInstance* instance, const void* source, void* destination, int32_t bitOffset,
                        uint32_t count, uint32_t start, uint32_t row, int32_t reserved10, int32_t reserved11) {
    if (reserved11 != 0) return SONTRA52_ERR_ARG11;
    if (RunTooLong(instance, count, start)) return SONTRA52_ERR_RUN_TOO_LONG;
    if (reserved10 != 0) return SONTRA52_ERR_ARG10;

    const uint32_t end = start + count;
    int32_t* const line = ErrorLine(instance, kSlotErrorLineA);
    BeginErrorRun(instance, row, start, end, &line, 1, SameRowGap::kLeave);

    const int16_t* const levels = LevelTable(instance);
    const int32_t* const thresholds = ThresholdTable(instance);
    const int16_t* const dotValues = DotValueTable(instance);
    const int32_t* const kernelLevels = instance->kernelLevels;
    const int32_t* const matrixRow =
        DitherMatrix(instance) +
        static_cast<int32_t>(row % static_cast<uint32_t>(instance->matrixHeight)) * instance->matrixWidth;
    const uint32_t columnMask = static_cast<uint32_t>(instance->matrixWidth) - 1;

    OnePlaneSource pixels(source, instance->printMode.inputStep);
    PlanePacker<1> plane(destination, 0, bitOffset);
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
    return SONTRA52_OK;
}

}  // namespace sontra52

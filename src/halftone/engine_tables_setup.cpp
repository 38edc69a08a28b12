/*
 * Collects what the engines read during a run into one record: table addresses, print mode values
 * and lookups derived from them. The order of assignments matters, because the dot counts decide
 * the code path, and the grid steps and kernel levels feed the derived lookups.
 */
#include "halftone/engine_tables_setup.h"

#include <algorithm>

#include "engines/code_path.h"
#include "engines/diffuse_one_plane_steps.h"
#include "engines/diffusion_kernel_choice.h"
#include "engines/fast_paths.h"
#include "halftone/halftone_steps.h"

namespace sontra52 {
namespace {

// A slot without memory yields null here, before ErrorLine is asked for an address.
int32_t* ErrorLineOrNull(const HalftoneInstance* instance, int32_t slot) {
    return instance->buffers[slot].address == nullptr ? nullptr : ErrorLine(instance, slot);
}

// A source byte's lower node on each axis as a byte offset into the 32-point
// table, beside the weight that decides between it and the upper node.
void BuildNodeSteps(const GridStep* gridStep, uint32_t out[3][256]) {
    for (int32_t axis = 0; axis < 3; ++axis) {
        for (int32_t v = 0; v < 256; ++v) {
            // Without a grid step table every step is zero.
            const GridStep step = gridStep == nullptr ? GridStep{0, 0} : gridStep[v];
            // The low eight bits carry the weight and the offset sits above them: offset 96 with
            // weight 5 packs to 24581.
            out[axis][v] = (step.node * kAxisStride[axis]) << 8 | step.weight;
        }
    }
}

// The fast paths add up to three dot counts in 32-bit lanes; counts the
// setup makes stay far below this, other tables get the reference.
bool CountsFitFastPaths(const int32_t* dotCount) {
    constexpr int32_t kLargestFastCount = 1 << 28;
    // A missing count table passes, since it holds no counts that could be too large.
    if (dotCount == nullptr) return true;
    for (int32_t i = 0; i < 256; ++i) {
        if (dotCount[i] < 0 || dotCount[i] > kLargestFastCount) return false;
    }
    return true;
}

}  // namespace

void BuildEngineTables(HalftoneInstance* instance) {
    const PrintMode& mode = instance->printMode;
    EngineTables& t = instance->engineTables;
    t.matrix = DitherMatrix(instance);
    t.matrixWidth = instance->matrixWidth;
    t.matrixHeight = instance->matrixHeight;
    t.matrixCells = instance->matrixCells;
    t.dotCount = DotCountTable(instance);
    t.dotValue = DotValueTable(instance);
    t.threshold = ThresholdTable(instance);
    // Ink set 0 gets levels and no table, the other ink sets the reverse.
    t.levels = mode.inkSet == 0 ? LevelTable(instance) : nullptr;
    t.table = mode.inkSet == 0 ? nullptr : ResampledTable(instance);
    t.gridStep = GridStepTable(instance);
    t.errorLines[0] = ErrorLineOrNull(instance, kSlotErrorLineA);
    t.errorLines[1] = ErrorLineOrNull(instance, kSlotErrorLineB);
    std::copy(instance->kernelLevels, instance->kernelLevels + 4, t.kernelLevels);
    t.points = instance->lut.points0;
    t.inputStep = mode.inputStep;
    t.lineWidth = mode.lineWidth;
    t.twoLevel = mode.halftoneMethod == 0 ? 1 : 0;
    t.path = CountsFitFastPaths(t.dotCount) ? ChooseCodePath() : CodePath::kReference;
    t.dotCountsFitWords = 1;
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t n = t.dotCount == nullptr ? 0 : t.dotCount[i];
        // One count outside 16 bits clears the flag for the whole table, because the cast below
        // keeps only the low bits: 65536 would be stored as 0.
        if (n < 0 || n > 0xFFFF) t.dotCountsFitWords = 0;
        t.dotCountWords[i] = static_cast<uint16_t>(n);
    }
    BuildNodeSteps(t.gridStep, t.nodeStep);
    if (IsErrorDiffusion(mode.halftoneMethod)) {
        // Reads t.kernelLevels, so it must follow the copy above.
        for (int32_t rule = 0; rule < kKernelRuleCount; ++rule) {
            TabulateKernelChoice(kKernelRules[rule], t.kernelLevels, t.kernelChoice[rule]);
        }
        if (mode.inkSet == 0) TabulateGraySteps(t);
#if SONTRA52_X86_FAST_PATHS
        if (mode.inkSet != 0) TabulateLightRowCoverage(t);
#endif
    }
}

}  // namespace sontra52

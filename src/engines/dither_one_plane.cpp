// Threshold dither of a gray run into one plane. The dot-count table already
// folds in the level table, so a source byte indexes it directly and each
// pixel costs one lookup and one comparison with its matrix cell.
#include "engines/engines.h"
#include "engines/matrix_phase.h"
#include "engines/one_plane_source.h"
#include "halftone/plane_packer.h"

namespace sontra52 {

int32_t DitherOnePlane(HalftoneInstance* instance, const void* source, void* destination, int32_t /*planeStride*/,
                       int32_t bitOffset, uint32_t count, uint32_t start, int32_t /*ignored*/, uint32_t row,
                       int32_t reserved10, int32_t reserved11) {
    if (reserved11 != 0) return SONTRA52_ERR_ARG11;
    if (RunTooLong(instance, count, start)) return SONTRA52_ERR_RUN_TOO_LONG;
    if (reserved10 != 0) return SONTRA52_ERR_ARG10;

    const int32_t* dotCount = DotCountTable(instance);
    // Two-level input is cut at 128 and only ever uses the ends of the table.
    const bool twoLevel = instance->printMode.halftoneMethod == 0;
    const int32_t aboveHalfCount = dotCount[255];
    const int32_t atMostHalfCount = dotCount[0];

    const MatrixPhase matrix = MakeMatrixPhase(instance, row, 0, 0);
    OnePlaneSource input(source, instance->printMode.inputStep);
    PlanePacker<1> out(destination, 0, bitOffset);

    const uint32_t end = start + count;  // cannot wrap: checked against lineWidth
    for (uint32_t i = start; i != end; ++i) {
        const uint8_t v = input.Next();
        const int32_t c = twoLevel ? (v > 128 ? aboveHalfCount : atMostHalfCount) : dotCount[v];
        // A matrix cell is the threshold: a dot where it lies below the count.
        out.Put(0, (c != 0) & (matrix.At(i) < c));
        out.Advance();
    }
    out.Finish();
    return SONTRA52_OK;
}

}  // namespace sontra52

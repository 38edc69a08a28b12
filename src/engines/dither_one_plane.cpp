// Threshold dither of a gray run into one plane. The dot-count table already
// folds in the level table, so a source byte indexes it directly and each
// pixel costs one lookup and one comparison with its matrix cell.
#include "engines/engines.h"
#include "engines/matrix_phase.h"
#include "engines/one_plane_source.h"
#include "engines/plane_packer.h"

namespace sontra52 {

void DitherOnePlaneReference(const EngineTables& tables, const EngineRun& run) {
    const int32_t* dotCount = tables.dotCount;
    // Two-level input is cut at 128 and only ever uses the ends of the table.
    const bool twoLevel = tables.twoLevel != 0;
    const int32_t aboveHalfCount = dotCount[255];
    const int32_t atMostHalfCount = dotCount[0];

    const MatrixPhase matrix = MakeMatrixPhase(tables, run.row, 0, 0);
    OnePlaneSource input(run.source, tables.inputStep);
    PlanePacker<1> out(run.destination, 0, run.bitOffset);

    const uint32_t end = run.start + run.count;  // cannot wrap: checked against lineWidth
    for (uint32_t i = run.start; i != end; ++i) {
        const uint8_t v = input.Next();
        const int32_t c = twoLevel ? (v > 128 ? aboveHalfCount : atMostHalfCount) : dotCount[v];
        // A matrix cell is the threshold: a dot where it lies below the count.
        out.Put(0, (c != 0) & (matrix.At(i) < c));
        out.Advance();
    }
    out.Finish();
}

}  // namespace sontra52

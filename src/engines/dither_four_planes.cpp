// Threshold dither of a two-level colour run into four planes. Each component
// is cut at 128 to pick one of the eight corners of the 2 x 2 x 2 table; the
// corner's four ink levels are stacked on one matrix: planes 3 and 0 take
// consecutive bands from the low end, planes 1 and 2 are placed from the high
// end (m' = M - m), so inks that would overprint are kept apart.
#include "engines/colour_source.h"
#include "engines/engines.h"
#include "engines/matrix_phase.h"
#include "engines/plane_packer.h"

namespace sontra52 {
namespace {

constexpr int32_t kCornerBytes = 4;   // ink levels e0..e3 of a corner node
constexpr uint32_t kWhiteCorner = 7;  // all three components above 128

// Corner node of a pixel: bit 2 from component 0, bit 1 from 1, bit 0 from 2.
inline uint32_t CornerNode(const uint8_t* rgb) {
    return (rgb[0] > 128 ? 4u : 0u) | (rgb[1] > 128 ? 2u : 0u) | (rgb[2] > 128 ? 1u : 0u);
}

// Dot counts of the corner's four inks; int64 so that band sums cannot overflow.
struct CornerCounts {
    int64_t t0, t1, t2, t3;
};

inline CornerCounts CountsOf(const uint8_t* table, uint32_t node, const int32_t* dotCount) {
    const uint8_t* e = table + node * kCornerBytes;
    return CornerCounts{dotCount[e[0]], dotCount[e[1]], dotCount[e[2]], dotCount[e[3]]};
}

}  // namespace

void DitherFourPlanesReference(const EngineTables& tables, const EngineRun& run) {
    const uint8_t* table = tables.table;
    const int32_t* dotCount = tables.dotCount;
    const int64_t top = tables.matrixCells - 1;  // M, the highest matrix value
    const MatrixPhase matrix = MakeMatrixPhase(tables, run.row, 0, 0);
    ColourSource input(run.source, tables.inputStep);
    PlanePacker<4> out(run.destination, run.planeStride, run.bitOffset);

    // The pair loop covers an even number of pixels; an odd last one follows.
    const uint32_t count = run.count;
    const uint32_t pairedEnd = run.start + (count & ~1u);
    for (uint32_t i = run.start; i != pairedEnd; ++i) {
        const uint32_t node = CornerNode(input.Next());
        if (node != kWhiteCorner) {
            const CornerCounts t = CountsOf(table, node, dotCount);
            const int64_t m = matrix.At(i);
            const int64_t mFromTop = top - m;
            const bool plane3 = m < t.t3;
            // When both bands fit, plane 0 takes the band right above plane 3's;
            // when they overlap, plane 0 comes from the top and may share.
            const bool plane0Stacked = !plane3 & (m < t.t0 + t.t3);  // & keeps it branch-free
            const bool plane0 = t.t0 + t.t3 <= top ? plane0Stacked : mFromTop < t.t0;
            out.Put(3, plane3);
            out.Put(0, plane0);
            out.Put(1, mFromTop < t.t1);
            out.Put(2, mFromTop < t.t2);
        }
        out.Advance();
    }

    if ((count & 1u) != 0) {
        // The odd last pixel: no white test, and planes 1 and 2 stacked too.
        const uint32_t i = pairedEnd;
        const CornerCounts t = CountsOf(table, CornerNode(input.Next()), dotCount);
        const int64_t m = matrix.At(i);
        const int64_t mFromTop = top - m;
        const bool plane3 = m < t.t3;
        const bool plane1 = mFromTop < t.t1;
        out.Put(3, plane3);
        out.Put(0, !plane3 && m < t.t3 + t.t0);
        out.Put(1, plane1);
        out.Put(2, !plane1 && mFromTop < t.t1 + t.t2);
        out.Advance();
    }
    out.Finish();
}

}  // namespace sontra52

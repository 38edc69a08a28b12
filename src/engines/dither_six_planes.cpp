// Threshold dither of a colour run into six planes through the 32 x 32 x 32
// resampled table. Instead of interpolating, each component takes the lower or
// upper grid node, chosen by the pixel's matrix value against the lower node's
// weight, so the mix of the two nodes follows the position between them.
// Neighbouring pixels on nearby nodes are averaged to hide the node steps.
// The six levels are stacked on three phases of one matrix:
//   phase A: black (plane 3), dark ink 1 (plane 0), light ink 1 (plane 4);
//   phase B, half a matrix down and right: dark ink 2 (plane 1), light ink 2 (plane 5);
//   phase C, three quarters of the width right: the single ink (plane 2).
// Every colour source layout, sourceFormat 6 included, is read the same way:
// three components per pixel.
#include "engines/colour_source.h"
#include "engines/engines.h"
#include "engines/matrix_phase.h"
#include "engines/plane_packer.h"

namespace sontra52 {
namespace {

constexpr int32_t kGridPoints = kTableAxisPoints;
constexpr int32_t kNodeBytes = 6;  // e0..e5: dark 1, light 1, dark 2, light 2, single, black
constexpr int32_t kWhiteSum = 3 * 255;

// Planes of the node bytes.
constexpr int kPlaneDark1 = 0, kPlaneDark2 = 1, kPlaneSingle = 2, kPlaneBlack = 3, kPlaneLight1 = 4, kPlaneLight2 = 5;

// The grid node of one component. Dithered: the upper node when the lower
// node's weight is at most the pixel's threshold (0..254, even), so a level
// on a breakpoint (weight 255) always keeps its own node.
inline int32_t DitheredNode(const GridStep& step, int32_t threshold) {
    return step.node + (step.weight <= threshold ? 1 : 0);
}

// The nearer grid node of one component (ties go up).
inline int32_t NearestNode(const GridStep& step) { return step.node + (step.weight <= 128 ? 1 : 0); }

// Within one grid step of the previous node: 1 or 0, so the three tests can
// be combined without branches (and without '&' on bools, which clang flags).
inline uint32_t Near(int32_t a, int32_t b) { return static_cast<uint32_t>(a - b + 1) <= 2u ? 1u : 0u; }

struct MatrixValues {
    int64_t a, b, c;
};

// Dot counts of the six levels; int64 so that band sums cannot overflow.
struct LevelCounts {
    int64_t t[kNodeBytes];
};

inline LevelCounts CountsOf(const uint8_t* levels, const int32_t* dotCount) {
    LevelCounts counts;
    for (int k = 0; k < kNodeBytes; ++k) counts.t[k] = dotCount[levels[k]];
    return counts;
}

}  // namespace

void DitherSixPlanesReference(const EngineTables& tables, const EngineRun& run) {
    const uint8_t* table = tables.table;
    const GridStep* gridStep = tables.gridStep;
    const int32_t* dotCount = tables.dotCount;
    const int64_t top = tables.matrixCells - 1;  // M, the highest matrix value
    const auto width = static_cast<uint32_t>(tables.matrixWidth);
    const auto height = static_cast<uint32_t>(tables.matrixHeight);
    const MatrixPhase phaseA = MakeMatrixPhase(tables, run.row, 0, 0);
    const MatrixPhase phaseB = MakeMatrixPhase(tables, run.row, height / 2, width / 2);
    const MatrixPhase phaseC = MakeMatrixPhase(tables, run.row, 0, (3 * width) / 4);
    ColourSource input(run.source, tables.inputStep);
    PlanePacker<6> out(run.destination, run.planeStride, run.bitOffset);
    const uint32_t count = run.count;
    const uint32_t start = run.start;

    // The previous non-white pixel of this call; it starts two steps off the
    // grid so the first pixel is never smoothed.
    int32_t prevX = -2, prevY = -2, prevZ = -2;
    uint8_t prevLevels[kNodeBytes] = {};

    // The pair loop covers an even number of pixels; an odd last one follows.
    const uint32_t pairedEnd = start + (count & ~1u);
    for (uint32_t i = start; i != pairedEnd; ++i) {
        const uint8_t* rgb = input.Next();
        if (rgb[0] + rgb[1] + rgb[2] == kWhiteSum) {
            out.Advance();  // no dots, smoothing state untouched
            continue;
        }
        const MatrixValues m{phaseA.At(i), phaseB.At(i), phaseC.At(i)};
        const int32_t threshold = static_cast<int32_t>(m.a) & 254;
        const int32_t x = DitheredNode(gridStep[rgb[0]], threshold);
        const int32_t y = DitheredNode(gridStep[rgb[1]], threshold);
        const int32_t z = DitheredNode(gridStep[rgb[2]], threshold);
        const uint8_t* node = table + ((x * kGridPoints + y) * kGridPoints + z) * kNodeBytes;

        // Average with the previous pixel when near, rounding up on even
        // matrix values. Selected, not branched: nearness follows the dither.
        const bool near = (Near(x, prevX) & Near(y, prevY) & Near(z, prevZ)) != 0;
        const int32_t roundUp = static_cast<int32_t>(~m.a & 1);
        uint8_t levels[kNodeBytes];
        for (int k = 0; k < kNodeBytes; ++k) {
            const int32_t smoothed = (node[k] + prevLevels[k] + roundUp) >> 1;
            levels[k] = static_cast<uint8_t>(near ? smoothed : node[k]);
        }
        prevX = x;
        prevY = y;
        prevZ = z;
        for (int k = 0; k < kNodeBytes; ++k) prevLevels[k] = levels[k];

        const LevelCounts c = CountsOf(levels, dotCount);
        const int64_t black = c.t[5], dark1 = c.t[0], light1 = c.t[1];
        const int64_t dark2 = c.t[2], light2 = c.t[3], single = c.t[4];
        // Each band sits right above the previous one while the bands fit in
        // the matrix; once they overflow it, the ink is placed from the top.
        // Both answers are computed and one is picked (& rather than &&), as
        // the dots follow the matrix and would defeat branch prediction.
        const bool blackDot = m.a < black;
        const bool dark1Stacked = !blackDot & (m.a < black + dark1);
        const bool dark1Dot = black + dark1 <= top ? dark1Stacked : top - m.a < dark1;
        const bool light1Stacked = !blackDot & !dark1Dot & (m.a < black + dark1 + light1);
        const bool light1Dot = black + dark1 + light1 <= top ? light1Stacked : top - m.a < light1;
        const bool dark2Dot = m.b < dark2;
        const bool light2Stacked = !dark2Dot & (m.b < dark2 + light2);
        const bool light2Dot = dark2 + light2 <= top ? light2Stacked : top - m.b < light2;
        out.Put(kPlaneBlack, blackDot);
        out.Put(kPlaneDark1, dark1Dot);
        out.Put(kPlaneLight1, light1Dot);
        out.Put(kPlaneDark2, dark2Dot);
        out.Put(kPlaneLight2, light2Dot);
        out.Put(kPlaneSingle, m.c < single);
        out.Advance();
    }

    if ((count & 1u) != 0) {
        // The odd last pixel: nearest node, no white test, no smoothing, and
        // every group stacked in plain bands.
        const uint32_t i = pairedEnd;
        const uint8_t* rgb = input.Next();
        const int32_t points = tables.points;  // the resampled grid: 32 per axis
        const int32_t x = NearestNode(gridStep[rgb[0]]);
        const int32_t y = NearestNode(gridStep[rgb[1]]);
        const int32_t z = NearestNode(gridStep[rgb[2]]);
        const LevelCounts c = CountsOf(table + ((x * points + y) * points + z) * kNodeBytes, dotCount);
        const int64_t black = c.t[5], dark1 = c.t[0], light1 = c.t[1];
        const int64_t dark2 = c.t[2], light2 = c.t[3], single = c.t[4];
        const MatrixValues m{phaseA.At(i), phaseB.At(i), phaseC.At(i)};
        const bool blackDot = m.a < black;
        const bool dark1Dot = !blackDot && m.a < black + dark1;
        const bool dark2Dot = m.b < dark2;
        out.Put(kPlaneBlack, blackDot);
        out.Put(kPlaneDark1, dark1Dot);
        out.Put(kPlaneLight1, !blackDot && !dark1Dot && m.a < black + dark1 + light1);
        out.Put(kPlaneDark2, dark2Dot);
        out.Put(kPlaneLight2, !dark2Dot && m.b < dark2 + light2);
        out.Put(kPlaneSingle, m.c < single);
        out.Advance();
    }
    out.Finish();
}

}  // namespace sontra52

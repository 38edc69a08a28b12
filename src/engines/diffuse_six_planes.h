// The six-plane colour engine shared by the standard and the 1440 x 720
// variant, which differ only in how the light inks' kernels are chosen.
//
// Each pixel picks one node of the 32 x 32 x 32 colour table by a dither value
// instead of interpolating, averages it with the previous pixel when the two
// nodes are neighbours, places dark inks, single ink and black with the dither
// matrix (black, dark 1 and dark 2 stacked on one matrix value so that they do
// not overlap), and diffuses only the two light inks, each in its own error
// line; a light ink's error includes its dark partner.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "engines/diffusion_jitter.h"
#include "engines/diffusion_kernels.h"
#include "engines/engines.h"
#include "engines/error_line.h"
#include "engines/plane_packer.h"

namespace sontra52 {

// Node bytes of the colour table, in table order.
enum NodeInk : int32_t { kDark1, kLight1, kDark2, kLight2, kSingle, kBlack };
// Output planes.
enum SixPlane : int32_t { kPlaneDark1, kPlaneDark2, kPlaneSingle, kPlaneBlack, kPlaneLight1, kPlaneLight2 };

constexpr int32_t kGridPoints = kTableAxisPoints;
constexpr int32_t kLightDotValue = 254;  // what a light or dark dot takes from the light ink's error
constexpr int32_t kLastThresholdIndex = 511;

// The matrix-derived constants of a run.
struct SixPlaneMatrix {
    const int32_t* row;  // the row of this raster line
    uint32_t columnMask;
    int32_t shift;  // brings a matrix value to 0..255
    int32_t fmax;   // largest matrix value
};

SixPlaneMatrix SixPlaneMatrixFor(const EngineTables& tables, uint32_t row);

// The last pixel of an odd count: nearest node, dither only, no diffusion.
void SixPlanesLastPixel(const EngineTables& tables, const SixPlaneMatrix& matrix, const uint8_t* pixel, uint32_t x,
                        PlanePacker<6>& planes);

// Light ink of one pixel in its error line; returns whether it got a dot.
// history 0 means the ink was absent from the last five inked nodes: its held
// error is dropped.
template <KernelChoice Choose>
inline bool DiffuseLightInk(int32_t* cell, int32_t& carry, int32_t history, int32_t light, int32_t dark, int32_t black,
                            bool darkDot, int32_t jitter, int32_t parity, const int32_t* thresholds,
                            const int32_t* kernelLevels) {
    if (history == 0) {
        *cell = 0;
        carry = 0;
        return false;
    }
    int32_t a = *cell / 32 + light + dark;  // truncates toward zero
    bool dot = false;
    if (darkDot) {
        a -= kLightDotValue;
    } else if (light != 0) {
        // Averaging can raise the index past the table; the last entry stands for all beyond.
        int32_t index = light + 2 * (dark + black);
        if (index > kLastThresholdIndex) index = kLastThresholdIndex;
        if (thresholds[index] + jitter <= a) {
            dot = true;
            a -= kLightDotValue;
        }
    }
    ApplyKernel(Choose(light, dot, parity, kernelLevels), cell, a, carry);
    return dot;
}

// What one call carries from pixel to pixel; all of it starts afresh per call.
struct SixPlaneState {
    int32_t carryA = 0, carryB = 0;
    // Presence of each light ink in the current and the four previous inked
    // nodes, one bit each; full at the start.
    int32_t historyA = 31, historyB = 31;
    bool havePrevious = false;
    int32_t previousNode[3] = {0, 0, 0};
    int32_t previous[kNodeInks] = {};
};

// What a call reads for every pixel.
struct SixPlaneRunContext {
    const EngineTables& tables;
    SixPlaneMatrix matrix;
    int32_t* lines[2];
};

// One pixel of the main loop at column x; returns its dots as plane bits
// (bit k = plane k).
template <KernelChoice Choose>
inline uint32_t SixPlanePixel(const SixPlaneRunContext& c, SixPlaneState& s, const uint8_t* rgb, uint32_t x) {
    const EngineTables& tables = c.tables;
    const SixPlaneMatrix& matrix = c.matrix;
    int32_t* const cellA = c.lines[0] + x;
    int32_t* const cellB = c.lines[1] + x;

    if (rgb[0] + rgb[1] + rgb[2] == 3 * 255) {
        // White: no ink, and the error held for it is dropped.
        *cellA = s.carryA;
        *cellB = s.carryB;
        s.carryA = s.carryB = 0;
        return 0;
    }

    const int32_t v = matrix.row[x & matrix.columnMask];
    const int32_t m24 = matrix.row[(x + 24) & matrix.columnMask];
    const int32_t m48 = matrix.row[(x + 48) & matrix.columnMask];
    const int32_t dither = (m24 >> matrix.shift) & 254;
    const int32_t jitter = DiffusionJitter(dither);
    const int32_t parity = v & 1;

    int32_t node[3];
    for (int32_t k = 0; k < 3; ++k) {
        const GridStep step = tables.gridStep[rgb[k]];
        node[k] = step.node + (step.weight <= dither ? 1 : 0);
    }
    const uint8_t* const amounts =
        tables.table + ((node[0] * kGridPoints + node[1]) * kGridPoints + node[2]) * kNodeInks;
    int32_t ink[kNodeInks];
    for (int32_t i = 0; i < kNodeInks; ++i) ink[i] = amounts[i];

    s.historyA = (s.historyA >> 1) | (ink[kLight1] != 0 ? 16 : 0);
    s.historyB = (s.historyB >> 1) | (ink[kLight2] != 0 ? 16 : 0);

    if (s.havePrevious && std::abs(node[0] - s.previousNode[0]) <= 1 && std::abs(node[1] - s.previousNode[1]) <= 1 &&
        std::abs(node[2] - s.previousNode[2]) <= 1) {
        const int32_t round = 1 - parity;
        const bool averageSingle = s.previous[kSingle] < 12;
        for (int32_t i = 0; i < kNodeInks; ++i) {
            if (i != kSingle || averageSingle) ink[i] = (ink[i] + s.previous[i] + round) >> 1;
        }
    }
    s.havePrevious = true;
    for (int32_t k = 0; k < 3; ++k) s.previousNode[k] = node[k];
    for (int32_t i = 0; i < kNodeInks; ++i) s.previous[i] = ink[i];

    // Black, dark 1 and dark 2 are stacked on one matrix value; when they
    // need more cells than the matrix has, dark 2 is placed from the top.
    const int32_t* const dotCounts = tables.dotCount;
    const int32_t tK = dotCounts[ink[kBlack]];
    const int32_t tD1 = dotCounts[ink[kDark1]];
    const int32_t tD2 = dotCounts[ink[kDark2]];
    const int32_t tS = dotCounts[ink[kSingle]];
    const bool singleDot = m48 < tS;
    const bool blackDot = v < tK;
    bool dark1Dot = false, dark2Dot = false;
    if (!blackDot) {
        dark1Dot = v < tK + tD1;
        if (tK + tD1 + tD2 > matrix.fmax) {
            dark2Dot = matrix.fmax - v < tD2;
        } else {
            dark2Dot = tK + tD1 <= v && v < tK + tD1 + tD2;
        }
    }

    const bool light1Dot = DiffuseLightInk<Choose>(cellA, s.carryA, s.historyA, ink[kLight1], ink[kDark1], ink[kBlack],
                                                   dark1Dot, jitter, parity, tables.threshold, tables.kernelLevels);
    const bool light2Dot = DiffuseLightInk<Choose>(cellB, s.carryB, s.historyB, ink[kLight2], ink[kDark2], ink[kBlack],
                                                   dark2Dot, -jitter, parity, tables.threshold, tables.kernelLevels);
    return (dark1Dot ? 1u << kPlaneDark1 : 0u) | (dark2Dot ? 1u << kPlaneDark2 : 0u) |
           (singleDot ? 1u << kPlaneSingle : 0u) | (blackDot ? 1u << kPlaneBlack : 0u) |
           (light1Dot ? 1u << kPlaneLight1 : 0u) | (light2Dot ? 1u << kPlaneLight2 : 0u);
}

inline void PutPlaneBits(PlanePacker<6>& planes, uint32_t bits) {
    for (int32_t k = 0; k < 6; ++k) planes.Put(k, ((bits >> k) & 1u) != 0);
    planes.Advance();
}

template <KernelChoice Choose>
void DiffuseSixPlanes(const EngineTables& tables, const EngineRun& run, RunHistory& history) {
    const uint32_t start = run.start, count = run.count;
    const uint32_t end = start + count;
    const SixPlaneRunContext context{
        tables, SixPlaneMatrixFor(tables, run.row), {tables.errorLines[0], tables.errorLines[1]}};
    BeginErrorRun(history, tables.lineWidth, run.row, start, end, context.lines, 2, SameRowGap::kZeroEnds);
    // With inputStep 1 each source pixel serves a pair of output pixels.
    const uint32_t pairMask = tables.inputStep == 1 ? 1u : 0u;

    const uint8_t* pixel = run.source;
    PlanePacker<6> planes(run.destination, run.planeStride, run.bitOffset);
    SixPlaneState state;
    const uint32_t mainEnd = end - (count & 1u);
    for (uint32_t x = start; x < mainEnd; ++x) {
        const uint8_t* const rgb = pixel;
        if (((x - start) & pairMask) == pairMask) pixel += 3;
        PutPlaneBits(planes, SixPlanePixel<Choose>(context, state, rgb, x));
    }
    if (mainEnd != end) SixPlanesLastPixel(tables, context.matrix, pixel, mainEnd, planes);
    planes.Finish();
}

}  // namespace sontra52

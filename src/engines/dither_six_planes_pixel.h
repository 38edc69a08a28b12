// What the six-plane dither fast paths read of a run, and the rules they
// apply one pixel at a time: the paired pixels with their smoothing, the dots
// of a pixel from its six dot counts, and the odd last pixel of a run, which
// has rules of its own. Functions live in an anonymous namespace and carry the
// SSE4.1 target, the lowest fast level: every path's file has its own copy,
// inlined into its wider-targeted callers and compiled for their level.
#pragma once

#include "engines/simd_support.h"
#include "engines/six_plane_simd.h"

#if SONTRA52_X86_FAST_PATHS

namespace sontra52 {
namespace {

constexpr int32_t kPlanes = 6;
// Planes of the node bytes e0..e5: dark 1, light 1, dark 2, light 2, single, black.
constexpr int32_t kPlaneOfInk[kPlanes] = {0, 4, 1, 5, 2, 3};

struct SixPlaneRun {
    const uint8_t* source;
    const uint8_t* table;
    const int32_t* dotCount;
    const uint32_t (*nodeStep)[256];
    const GridStep* gridStep;
    const int32_t* rowA;  // unwrapped rows (simd::UnwrappedRow) of phases A and C
    const int32_t* rowB;  // and of phase B
    uint32_t mask, shiftB, shiftC;
    uint32_t start;
    int32_t top;  // M, the highest matrix value
    int32_t points;
    bool shared;                 // inputStep 1: one triple serves two pixels
    const uint16_t* countWords;  // with AVX-512 and counts that fit 16 bits, else null
};

// The run record of a run; countWords only where the caller's path uses them.
inline SixPlaneRun MakeSixPlaneRun(const EngineTables& tables, const EngineRun& run, const simd::UnwrappedRow& rowA,
                                   const simd::UnwrappedRow& rowB, const uint16_t* countWords) {
    const auto width = static_cast<uint32_t>(tables.matrixWidth);
    return SixPlaneRun{run.source,      tables.table,
                       tables.dotCount, tables.nodeStep,
                       tables.gridStep, rowA.value,
                       rowB.value,      width - 1,
                       width / 2,       (3 * width) / 4,
                       run.start,       tables.matrixCells - 1,
                       tables.points,   tables.inputStep == 1,
                       countWords};
}

SONTRA52_TARGET_SSE41 inline const uint8_t* TripleAt(const SixPlaneRun& r, uint32_t p) {
    return r.source + 3 * (r.shared ? p / 2 : p);
}

// The matrix values of phases A, B and C at run pixel p.
struct PhaseValues {
    int32_t a, b, c;
};
SONTRA52_TARGET_SSE41 inline PhaseValues PhasesAt(const SixPlaneRun& r, uint32_t p) {
    const uint32_t column = r.start + p;
    return {r.rowA[column & r.mask], r.rowB[(column + r.shiftB) & r.mask], r.rowA[(column + r.shiftC) & r.mask]};
}

// The six dots of one pixel from its counts t[ink] and matrix values, as
// plane bits 0..5.
SONTRA52_TARGET_SSE41 inline uint32_t StackedDots(const int32_t t[kPlanes], const PhaseValues& m, int32_t top) {
    const int32_t black = t[5], dark1 = t[0], light1 = t[1], dark2 = t[2], light2 = t[3], single = t[4];
    const int32_t a = m.a, b = m.b;
    const bool blackDot = a < black;
    const bool dark1Dot = black + dark1 <= top ? !blackDot && a < black + dark1 : top - a < dark1;
    const bool light1Dot =
        black + dark1 + light1 <= top ? !blackDot && !dark1Dot && a < black + dark1 + light1 : top - a < light1;
    const bool dark2Dot = b < dark2;
    const bool light2Dot = dark2 + light2 <= top ? !dark2Dot && b < dark2 + light2 : top - b < light2;
    return (blackDot ? 1u << 3 : 0u) | (dark1Dot ? 1u << 0 : 0u) | (light1Dot ? 1u << 4 : 0u) |
           (dark2Dot ? 1u << 1 : 0u) | (light2Dot ? 1u << 5 : 0u) | (m.c < single ? 1u << 2 : 0u);
}

// The odd last pixel: nearest node, no white test, no smoothing, plain bands.
SONTRA52_TARGET_SSE41 inline uint32_t LastDotsAt(const SixPlaneRun& r, uint32_t p) {
    const uint8_t* rgb = TripleAt(r, p);
    int32_t index[3];
    for (int32_t axis = 0; axis < 3; ++axis) {
        const GridStep step = r.gridStep[rgb[axis]];
        index[axis] = step.node + (step.weight <= 128 ? 1 : 0);
    }
    const uint8_t* node = r.table + ((index[0] * r.points + index[1]) * r.points + index[2]) * kNodeInks;
    int32_t t[kPlanes];
    for (int32_t k = 0; k < kPlanes; ++k) t[k] = r.dotCount[node[k]];
    const PhaseValues m = PhasesAt(r, p);
    const bool blackDot = m.a < t[5];
    const bool dark1Dot = !blackDot && m.a < t[5] + t[0];
    const bool dark2Dot = m.b < t[2];
    return (blackDot ? 1u << 3 : 0u) | (dark1Dot ? 1u << 0 : 0u) |
           (!blackDot && !dark1Dot && m.a < t[5] + t[0] + t[1] ? 1u << 4 : 0u) | (dark2Dot ? 1u << 1 : 0u) |
           (!dark2Dot && m.b < t[2] + t[3] ? 1u << 5 : 0u) | (m.c < t[4] ? 1u << 2 : 0u);
}

// The previous non-white pixel: its node offset on each axis and its levels.
struct Smoothing {
    int32_t offset[3];
    alignas(16) uint16_t levels[8];
};

// One pixel of the pair loop by the reference's rules, as plane bits 0..5.
SONTRA52_TARGET_SSE41 inline uint32_t PairedDotsAt(const SixPlaneRun& r, Smoothing& s, uint32_t p) {
    const uint8_t* rgb = TripleAt(r, p);
    if (rgb[0] + rgb[1] + rgb[2] == kWhiteSum) return 0;
    const PhaseValues m = PhasesAt(r, p);
    const auto threshold = static_cast<uint32_t>(m.a & 254);
    int32_t offset[3];
    bool near = true;
    for (int32_t axis = 0; axis < 3; ++axis) {
        const uint32_t step = r.nodeStep[axis][rgb[axis]];
        offset[axis] = static_cast<int32_t>((step >> 8) + ((step & 255) <= threshold ? kAxisStride[axis] : 0));
        const auto stride = static_cast<int32_t>(kAxisStride[axis]);
        near =
            near && static_cast<uint32_t>(offset[axis] - s.offset[axis] + stride) <= static_cast<uint32_t>(2 * stride);
    }
    const uint8_t* node = r.table + offset[0] + offset[1] + offset[2];
    const int32_t roundUp = ~m.a & 1;
    int32_t t[kPlanes];
    for (int32_t k = 0; k < kPlanes; ++k) {
        const int32_t level = near ? (node[k] + s.levels[k] + roundUp) >> 1 : node[k];
        s.levels[k] = static_cast<uint16_t>(level);
        t[k] = r.dotCount[level];
    }
    for (int32_t axis = 0; axis < 3; ++axis) s.offset[axis] = offset[axis];
    return StackedDots(t, m, r.top);
}

// Pixels p .. p + n - 1 (n <= 8) as the top n bits of one byte per plane.
SONTRA52_TARGET_SSE41 inline void BitsAt(const SixPlaneRun& r, Smoothing& s, uint32_t p, uint32_t n, uint32_t paired,
                                         uint8_t bits[kPlanes]) {
    uint32_t acc[kPlanes] = {};
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t dots = p + k < paired ? PairedDotsAt(r, s, p + k) : LastDotsAt(r, p + k);
        for (int32_t plane = 0; plane < kPlanes; ++plane) acc[plane] |= ((dots >> plane) & 1u) << (7 - k);
    }
    for (int32_t plane = 0; plane < kPlanes; ++plane) bits[plane] = static_cast<uint8_t>(acc[plane]);
}

// The smoothing state before a run: its first pixel is never smoothed, as the
// previous node starts two steps off the grid.
inline Smoothing RunStartSmoothing() {
    Smoothing s{};
    for (int32_t axis = 0; axis < 3; ++axis) s.offset[axis] = -2 * static_cast<int32_t>(kAxisStride[axis]);
    return s;
}

// Whether pixels p .. p + 7 are paired pixels of a run of count and the 16
// input bytes an eight-pixel block loads with shared triples are the run's.
SONTRA52_TARGET_SSE41 inline bool BlockFits(const SixPlaneRun& r, uint32_t count, uint32_t p) {
    const uint32_t inputTriples = r.shared ? (count + 1) / 2 : count;
    return p + 8 <= (count & ~1u) && (!r.shared || 3 * (p / 2) + 16 <= 3 * inputTriples);
}

}  // namespace
}  // namespace sontra52

#endif

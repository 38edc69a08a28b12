// The diffusion kernels laid out as the six-plane fast path applies them:
// each side of a kernel as a row of lanes for vector multiplies, and the few
// single weights as byte tables for shuffles. Built at compile time from the
// kernels themselves. Weights are in 32nds: a kernel of whole 32nds (every
// light-ink kernel) gives each cell exactly e x weight, so shares may be
// summed before they land.
#pragma once

#include <array>
#include <cstdint>

#include "engines/diffusion_kernels.h"
#include "engines/kernel_spans.h"

namespace sontra52 {

// Lanes of a current-row row: offsets 2 .. kCurrentRowLanes (offset 1 goes
// by its own weight, first). Every light-ink kernel reaches less far.
constexpr int32_t kCurrentRowLanes = 16;
// Lanes of a next-row row: offset o at kNextRowZero + o, o < 0 only.
constexpr int32_t kNextRowZero = 32;
constexpr int32_t kNextRowLanes = 40;
// Kernel positions (kernel id x 2 + parity form) a byte shuffle can index.
constexpr int32_t kMaxPositions = 16;

// The rows of one kernel position, at a power-of-two stride so that the
// fast path carries a position as the byte offset of its rows.
struct LightKernelPosition {
    // Lane l: the weight of offset l + 1 (lane 0 stays 0).
    alignas(64) int32_t currentRow[kCurrentRowLanes];
    int32_t nextRow[kNextRowLanes];
    int32_t unused[64 - kCurrentRowLanes - kNextRowLanes];
};
constexpr int32_t kPositionShift = 8;  // log2 of sizeof(LightKernelPosition)
static_assert(sizeof(LightKernelPosition) == 1u << kPositionShift);

template <std::size_t N>
struct LightKernelRows {
    LightKernelPosition position[2 * N];
    // By position: weights of offset 1, of the centre and of the carry.
    alignas(16) int8_t first[kMaxPositions];
    alignas(16) int8_t center[kMaxPositions];
    alignas(16) int8_t carry[kMaxPositions];
    uint32_t fits;                // bit p: position p is of whole 32nds and its current-row taps fit the lanes
    int8_t reach[kMaxPositions];  // by position: how many columns back its next-row taps reach
};

template <std::size_t N>
constexpr LightKernelRows<N> MakeLightKernelRows(const std::array<KernelForms, N>& set) {
    static_assert(2 * N <= kMaxPositions);
    LightKernelRows<N> out{};
    for (std::size_t p = 0; p < 2 * N; ++p) {
        const Kernel& k = set[p / 2][p % 2];
        // Each tap's share is exact as e x weight only for whole 32nds.
        bool fits = k.centerHalves % 2 == 0 && k.carryHalves % 2 == 0;
        for (int32_t i = 0; i < k.tapCount; ++i) fits = fits && k.taps[static_cast<std::size_t>(i)].halves % 2 == 0;
        for (int32_t o = -kKernelReachLeft; o <= kKernelReachRight; ++o) {
            const int32_t halves = HalvesAt(k, o);
            if (halves == 0) continue;
            if (o < 0 && -o > out.reach[p]) out.reach[p] = static_cast<int8_t>(-o);
            const int32_t weight = halves / 2;
            if (o == 1) {
                out.first[p] = static_cast<int8_t>(weight);
            } else if (o > kCurrentRowLanes) {
                fits = false;
            } else if (o > 0) {
                out.position[p].currentRow[o - 1] = weight;
            } else {
                out.position[p].nextRow[kNextRowZero + o] = weight;
            }
        }
        out.center[p] = static_cast<int8_t>(k.centerHalves / 2);
        out.carry[p] = static_cast<int8_t>(k.carryHalves / 2);
        if (fits) out.fits |= 1u << p;
    }
    return out;
}

inline constexpr auto kStandardLightRows = MakeLightKernelRows(kStandardKernels);
inline constexpr auto kFineLightRows = MakeLightKernelRows(kFineKernels);

}  // namespace sontra52
